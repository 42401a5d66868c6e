#include "host/ErrorReport.h"

#include "host/DisplayName.h"
#include "host/system/Interruption.h"

#include <OstrelLAN/ErrorCategory.h>

#include <cctype>
#include <iostream>

namespace OstrelClient {

using KelmOstrel::OstrelException;

int exitCodeFor(std::int32_t category)
{
    if (category == KelmOstrel::ABORTED)
        return Interruption::exitCode();
    // errorCategoryName knows exactly the numbers of the list.
    if (std::string(KelmOstrel::errorCategoryName(category)) == "UNKNOWN_CATEGORY")
        return 10 + KelmOstrel::UNKNOWN_ERROR;
    return 10 + category;
}

namespace {

bool isSchemeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// A system's text on one line: it ends in a line break, on Windows often after a space,
// and a Windows text of two sentences may break between them.
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

std::string withoutCredentials(const std::string& text)
{
    std::string result;
    std::string::size_type copied = 0;
    for (std::string::size_type at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
        if (at == 0 || !isSchemeCharacter(text[at - 1]))
            continue;
        std::string::size_type authorityStart = at + 3;
        std::string::size_type authorityEnd = text.find_first_of("/?#\\ \t\r\n", authorityStart);
        if (authorityEnd == std::string::npos)
            authorityEnd = text.size();
        std::string::size_type atSign = text.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
        if (atSign == std::string::npos || atSign < authorityStart)
            continue;
        result.append(text, copied, authorityStart - copied);
        copied = atSign + 1;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

std::string errorLine(const OstrelException& error)
{
    std::string detail = error.message;
    if (detail.empty() && !error.uri.IsEmpty())
        detail = error.uri.ToString(false);
    if (error.errorName && *error.errorName)
        detail = detail.empty() ? std::string(error.errorName) : std::string(error.errorName) + ": " + detail;

    std::string line = "ostrel: ";
    line += KelmOstrel::errorCategoryName(error.category);
    if (!detail.empty())
        line += ": " + detail;

    std::string systemText = oneLine(error.systemMessage);
    std::string code = error.protocolErrorCode != 0 ? "code " + std::to_string(error.protocolErrorCode) : "";
    if (!systemText.empty() || !code.empty())
        line += " (" + systemText + (!systemText.empty() && !code.empty() ? ", " : "") + code + ")";

    // Messages quote the URIs they concern, and a URI may carry a password; the names they
    // hold are shown safely, also where a message has put one as it is.
    return visibleText(withoutCredentials(line));
}

int reportFailure(const OstrelException& error)
{
    std::cout.flush();
    std::cerr << errorLine(error) << std::endl;
    return exitCodeFor(error.category);
}

int reportUsage(const std::string& problem)
{
    std::cout.flush();
    std::cerr << "ostrel: usage: " << visibleText(withoutCredentials(problem)) << std::endl;
    return kExitUsage;
}

OstrelException clientError(KelmOstrel::ErrorCategory category, const std::string& message,
                            const std::string& systemMessage, int code)
{
    OstrelException error(category);
    error.message = message;
    error.systemMessage = systemMessage;
    error.protocolErrorCode = code;
    return error;
}

} // namespace OstrelClient
