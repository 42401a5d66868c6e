/*
 * Splits URI text into components, keeps them in the encoded form they had in the text, and joins
 * them again on request. Beside the strings for user information, password, port, query and
 * fragment stand flags that tell an absent component from an empty one, so "x:?" keeps its
 * question mark. Parse raises these flags, the setters keep them in step with the strings they
 * replace, and ToString, the comparison and the emptiness test rely on them. Decoding happens only
 * on the way out, on a copy, and never changes what is held.
 */
#include <Kelm/URI.h>

#include "AsciiCase.h"

#include <string_view>

namespace Kelm {

namespace {

// Delimiters that would end a component early if they stood in it unencoded.
constexpr const char* kPathDelimiters = "?#";
// A colon is encoded here but not in a password: Parse ends the username at the first colon, so
// later ones already belong to the password.
constexpr const char* kUsernameDelimiters = ":@/?#[]";
constexpr const char* kPasswordDelimiters = "@/?#[]";

// Setters take encoded text; only the delimiters that would change how the text
// parses back are encoded here, so that what was set is what is read.
std::string encodeDelimiters(const std::string& text, const char* delimiters)
{
    static const char kHex[] = "0123456789ABCDEF";
    const std::string_view encoded(delimiters);
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (encoded.find(c) != std::string_view::npos) {
            // "@" is 0x40, so its two halves index '4' and '0' and "a@b" becomes "a%40b". A "%" is
            // in none of the delimiter sets, so escapes already in the text are not encoded twice.
            const unsigned char byte = static_cast<unsigned char>(c);
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        } else {
            result += c;
        }
    }
    return result;
}

// A path without a scheme or authority whose first segment holds a ":" would read
// back as a scheme, and a path starting with "//" as an authority: the usual
// "./" and "/." prefixes keep such paths paths. Parsed text never needs them.
std::string pathForSerialisation(const std::string& path, bool hasScheme, bool hasAuthority)
{
    if (hasAuthority) {
        // Without the added slash, host "h" and path "p" would be written as "//hp" and read back
        // as one longer host.
        if (!path.empty() && path[0] != '/')
            return "/" + path;
        return path;
    }
    if (path.compare(0, 2, "//") == 0)
        return "/." + path;
    if (!hasScheme) {
        // "a:b" becomes "./a:b". "a/b:c" needs no prefix because its slash comes before the colon,
        // nor does ":b", since Parse takes no empty scheme.
        const std::string::size_type colon = path.find(':');
        if (colon != std::string::npos && colon != 0 && path.find('/') > colon)
            return "./" + path;
    }
    return path;
}

} // namespace

URI::URI() = default;
URI::URI(const URI& other) = default;
URI& URI::operator=(const URI& other) = default;
URI::URI(URI&& other) noexcept = default;
URI& URI::operator=(URI&& other) noexcept = default;
URI::~URI() = default;

URI::URI(StringProxy text)
{
    Parse(text.str());
}

// Parse only raises presence flags and fills strings, so it needs a fresh object; run on this one,
// it would leave behind components that the new text lacks.
URI& URI::operator=(StringProxy text)
{
    *this = URI(text);
    return *this;
}

// The reference grammar's split:
// ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
// then the authority into [userinfo "@"] host [":" port]. Any text is accepted.
void URI::Parse(const std::string& text)
{
    std::string::size_type position = 0;

    // The colon must come before any other delimiter: "a:b" has the scheme "a", while "a/b:c"
    // stops at the slash and is all path.
    const std::string::size_type schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && schemeEnd > 0 && text[schemeEnd] == ':') {
        scheme = text.substr(0, schemeEnd);
        position = schemeEnd + 1;
    }

    // The position is at most the text's size, where compare sees an empty string, so "x:" passes
    // through here without an authority.
    if (text.compare(position, 2, "//") == 0) {
        authorityPresent = true;
        const std::string::size_type authorityStart = position + 2;
        std::string::size_type authorityEnd = text.find_first_of("/?#", authorityStart);
        if (authorityEnd == std::string::npos)
            authorityEnd = text.size();
        std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
        position = authorityEnd;

        // "@" cannot appear in a host, so the last one ends the user information.
        const std::string::size_type at = authority.rfind('@');
        if (at != std::string::npos) {
            userinfoPresent = true;
            const std::string userinfo = authority.substr(0, at);
            authority.erase(0, at + 1);
            // The first colon splits, so "u:p:q" gives "u" and "p:q". With no colon, substr takes
            // the whole text as the username.
            const std::string::size_type colon = userinfo.find(':');
            username = userinfo.substr(0, colon);
            if (colon != std::string::npos) {
                passwordPresent = true;
                password = userinfo.substr(colon + 1);
            }
        }

        std::string::size_type portColon = std::string::npos;
        if (!authority.empty() && authority[0] == '[') {
            // An IPv6 literal holds colons of its own; a port can only follow the "]".
            const std::string::size_type close = authority.find(']');
            if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
                portColon = close + 1;
        } else {
            portColon = authority.rfind(':');
        }
        if (portColon != std::string::npos) {
            // "h:" has a port that is present but empty, which lets the colon be written back.
            portPresent = true;
            port = authority.substr(portColon + 1);
            authority.erase(portColon);
        }
        host = authority;
    }

    std::string::size_type pathEnd = text.find_first_of("?#", position);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();
    path = text.substr(position, pathEnd - position);
    position = pathEnd;

    // Only "#" ends the query, so further question marks belong to it; the fragment then runs to
    // the end of the text.
    if (position < text.size() && text[position] == '?') {
        queryPresent = true;
        std::string::size_type queryEnd = text.find('#', position + 1);
        if (queryEnd == std::string::npos)
            queryEnd = text.size();
        query = text.substr(position + 1, queryEnd - position - 1);
        position = queryEnd;
    }

    if (position < text.size() && text[position] == '#') {
        fragmentPresent = true;
        fragment = text.substr(position + 1);
    }
}

// Undoes Parse's split of the authority; the flags keep "u@h", "u:@h" and "@h" apart.
std::string URI::AuthorityText() const
{
    std::string authority;
    if (userinfoPresent) {
        authority += username;
        if (passwordPresent)
            authority += ":" + password;
        authority += "@";
    }
    authority += host;
    if (portPresent)
        authority += ":" + port;
    return authority;
}

bool URI::IsAbsolute() const
{
    return !scheme.empty();
}

bool URI::HasScheme(StringProxy other) const
{
    return detail::equalsIgnoringAsciiCase(scheme, other.str());
}

// Recomposition: each component as it is held, with its delimiter when present.
std::string URI::ToString(bool decoded) const
{
    std::string text;
    // The scheme needs no flag: Parse never stores an empty one, so empty means absent.
    if (!scheme.empty())
        text += scheme + ":";
    if (authorityPresent)
        text += "//" + AuthorityText();
    text += pathForSerialisation(path, !scheme.empty(), authorityPresent);
    if (queryPresent)
        text += "?" + query;
    if (fragmentPresent)
        text += "#" + fragment;
    // The decoded form is for display only: it need not parse back.
    return decoded ? Decode(text) : text;
}

bool URI::IsEmpty() const
{
    // Host, port and user information need no test of their own, as Parse and the setters give
    // them only together with an authority.
    return scheme.empty() && !authorityPresent && path.empty() && !queryPresent && !fragmentPresent;
}

std::string URI::GetScheme() const
{
    return scheme;
}

bool URI::HasAuthority() const
{
    return authorityPresent;
}

std::string URI::GetUsername() const
{
    return username;
}

std::string URI::GetPassword() const
{
    return password;
}

void URI::SetUsername(StringProxy value)
{
    username = encodeDelimiters(value.str(), kUsernameDelimiters);
    // Clearing the username keeps the "@" while a password remains. The authority flag is raised
    // but never lowered, so "//u@h" becomes "//h".
    userinfoPresent = !username.empty() || passwordPresent;
    if (userinfoPresent)
        authorityPresent = true;
}

void URI::SetPassword(StringProxy value)
{
    password = encodeDelimiters(value.str(), kPasswordDelimiters);
    // An empty password counts as absent: setting one on "u:p@h" leaves "u@h", without the colon
    // that Parse would have kept.
    passwordPresent = !password.empty();
    userinfoPresent = !username.empty() || passwordPresent;
    if (userinfoPresent)
        authorityPresent = true;
}

std::string URI::GetHost() const
{
    return host;
}

std::string URI::GetPort() const
{
    return port;
}

std::string URI::GetPath() const
{
    return path;
}

void URI::SetPath(StringProxy value)
{
    path = encodeDelimiters(value.str(), kPathDelimiters);
}

bool URI::HasQuery() const
{
    return queryPresent;
}

std::string URI::GetQuery(bool encoded) const
{
    return encoded ? query : Decode(query);
}

bool URI::HasFragment() const
{
    return fragmentPresent;
}

std::string URI::GetFragment() const
{
    return fragment;
}

std::string URI::GetFilename(bool decoded) const
{
    // The split comes before decoding, so a "%2F" inside the last segment does not act as a
    // separator. A path ending in a slash gives an empty name.
    const std::string::size_type slash = path.rfind('/');
    const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
    return decoded ? Decode(segment) : segment;
}

bool URI::operator==(const URI& other) const
{
    // Only the scheme ignores case; the rest is compared as held, so "%2f" and "%2F" differ, and
    // so do "x:" and "x:?".
    return detail::equalsIgnoringAsciiCase(scheme, other.scheme) && authorityPresent == other.authorityPresent
        && userinfoPresent == other.userinfoPresent && username == other.username
        && passwordPresent == other.passwordPresent && password == other.password && host == other.host
        && portPresent == other.portPresent && port == other.port && path == other.path
        && queryPresent == other.queryPresent && query == other.query
        && fragmentPresent == other.fragmentPresent && fragment == other.fragment;
}

} // namespace Kelm
