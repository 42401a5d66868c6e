/*
 * Splits a command line into words at blanks, with quotes to keep blanks inside a word. An
 * unterminated quote throws, so the caller gets no partial list.
 */
#include "host/ShellWords.h"

namespace OstrelClient {

namespace {

bool isBlank(char c)
{
    // The carriage return counts, as a line read from a file with CR LF endings keeps it.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<std::string> shellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string::size_type i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        // A comment starts only where a word would: "a#b" stays one word.
        if (i == line.size() || line[i] == '#')
            break;
        std::string word;
        while (i < line.size() && !isBlank(line[i])) {
            char c = line[i++];
            if (c != '\'' && c != '"') {
                word += c;
                continue;
            }
            // A quoted part joins what touches it: a"b c"d is the one word "ab cd".
            char quote = c;
            bool closed = false;
            while (i < line.size()) {
                char inner = line[i++];
                if (inner == quote) {
                    closed = true;
                    break;
                }
                // Only in double quotes, and only before a quote or a backslash, does a backslash
                // escape; "C:\dir" keeps its own.
                if (quote == '"' && inner == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    inner = line[i++];
                word += inner;
            }
            if (!closed)
                throw ShellSyntaxError(std::string("unterminated ") + quote + " quote");
        }
        // Pushed even when empty, so that '' passes an empty argument.
        words.push_back(word);
    }
    return words;
}

} // namespace OstrelClient
