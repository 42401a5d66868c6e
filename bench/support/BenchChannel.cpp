/*
 * Connects a channel to a folder, turns local paths into URIs and puts a channel error into one
 * line of text. Paths are made absolute first, so a relative one is resolved against the current
 * directory.
 */
#include "support/BenchChannel.h"

#include <stdexcept>

namespace OstrelBench {

BenchChannel::BenchChannel(const std::filesystem::path& folder) : channel(createNetChannel())
{
    if (!channel)
        throw std::runtime_error("createNetChannel returned no channel");
    channel->OpenConnection(fileUri(folder));
}

Kelm::URI fileUri(const std::filesystem::path& path)
{
    return Kelm::URI::FromLocalPath(std::filesystem::absolute(path).string());
}

std::string describe(const KelmOstrel::OstrelException& error)
{
    std::string text = KelmOstrel::errorCategoryName(error.category);
    text += " (system code " + std::to_string(error.systemErrorCode) + ")";
    // Empty texts are left out, brackets included.
    if (!error.message.empty())
        text += ": " + error.message;
    if (!error.systemMessage.empty())
        text += " [" + error.systemMessage + "]";
    return text;
}

} // namespace OstrelBench
