// URI parsing and serialisation: any text parses, serialises back to itself, and what the
// setters and encoders produce reads back as what was set.

#include "FuzzCheck.h"

#include <Kelm/URI.h>

#include <cstddef>
#include <cstdint>
#include <string>

using OstrelFuzz::printable;
using OstrelFuzz::require;

namespace {

// Characters Encode is told to leave alone. '%' is not among them: a literal "%41" kept as it is
// would decode to "A", and Decode would no longer undo Encode.
constexpr const char* kPathKeeps = "/!$&'()*+,;=:@";

void checkParseSerialise(const std::string& text)
{
    const Kelm::URI parsed{Kelm::URI::StringProxy(text)};
    const std::string serialised = parsed.ToString(false);
    require(serialised == text, "parsed text serialises back unchanged",
            printable(text) + " became " + printable(serialised));

    const Kelm::URI reparsed{Kelm::URI::StringProxy(serialised)};
    require(reparsed == parsed, "reparsing the serialised form gives the same components", printable(text));
    // Repeats the comparison component by component, so that the check does not rest on operator==
    // alone.
    require(reparsed.GetScheme() == parsed.GetScheme() && reparsed.GetHost() == parsed.GetHost()
                && reparsed.GetPort() == parsed.GetPort() && reparsed.GetPath() == parsed.GetPath()
                && reparsed.GetQuery(true) == parsed.GetQuery(true)
                && reparsed.GetFragment() == parsed.GetFragment(),
            "every component reads back", printable(text));

    // Readers must cope with any text, whatever it means.
    (void)parsed.GetLocalPath();
    (void)parsed.ToString(true);
    (void)parsed.GetQuery(false);
    (void)parsed.GetFilename(true);
    (void)parsed.HasScheme("file");
}

// Puts an arbitrary path into an arbitrary URI, then looks at what a reader of the serialised text
// would see. The expected values are taken from the changed URI and not from newPath, so the
// setter may adjust what it is given.
void checkPathSetter(const std::string& text, const std::string& newPath)
{
    Kelm::URI uri{Kelm::URI::StringProxy(text)};
    uri.SetPath(newPath);
    const std::string serialised = uri.ToString(false);
    const Kelm::URI reparsed{Kelm::URI::StringProxy(serialised)};
    require(reparsed.ToString(false) == serialised, "serialisation is stable after SetPath",
            printable(text) + " with path " + printable(newPath));
    // Serialisation may guard a path with "./", "/." or a leading "/", never change it otherwise.
    const std::string held = uri.GetPath();
    const std::string read = reparsed.GetPath();
    // The guards keep a path from being read as something else. Without them "a:b" could read as
    // scheme "a", "//x" without an authority as host "x", and "x" after a host as part of that
    // host. So "./a:b" is accepted for a held "a:b".
    require(read == held || read == "./" + held || read == "/." + held || read == "/" + held,
            "the path set reads back", printable(held) + " read as " + printable(read));
    // A '?' or '#' inside the new path must not spill over into the query or fragment when the
    // text is parsed again.
    require(reparsed.GetQuery(true) == uri.GetQuery(true) && reparsed.HasQuery() == uri.HasQuery()
                && reparsed.GetFragment() == uri.GetFragment() && reparsed.HasFragment() == uri.HasFragment(),
            "query and fragment survive SetPath", printable(text) + " with path " + printable(newPath));
}

// As with the path, the reparsed values are compared with what the URI holds after the setters,
// not with the raw arguments.
void checkCredentialSetters(const std::string& text, const std::string& username, const std::string& password)
{
    Kelm::URI uri{Kelm::URI::StringProxy(text)};
    uri.SetUsername(username);
    uri.SetPassword(password);
    const Kelm::URI reparsed{Kelm::URI::StringProxy(uri.ToString(false))};
    require(reparsed.GetUsername() == uri.GetUsername() && reparsed.GetPassword() == uri.GetPassword(),
            "user name and password read back", printable(text) + " with " + printable(username) + ":"
                + printable(password) + " as " + printable(uri.ToString(false)));
    // An '@', ':' or '/' in a user name or password could move the point where the host begins if
    // it were written unencoded.
    require(reparsed.GetHost() == uri.GetHost() && reparsed.GetPort() == uri.GetPort(),
            "host and port survive the credential setters", printable(uri.ToString(false)));

    // Hiding the credentials leaves none in the text.
    uri.SetUsername("");
    // Both are cleared before serialising, and the text is parsed afresh, so credentials left in
    // the text would show up even if the object itself reports none.
    uri.SetPassword("");
    const Kelm::URI hidden{Kelm::URI::StringProxy(uri.ToString(false))};
    require(hidden.GetUsername().empty() && hidden.GetPassword().empty(), "cleared credentials stay cleared",
            printable(uri.ToString(false)));
}

void checkEncoders(const std::string& bytes)
{
    require(Kelm::URI::Decode(Kelm::URI::Encode(bytes, kPathKeeps)) == bytes, "Decode undoes Encode",
            printable(bytes));
    // An empty keep set covers the other extreme, where even '/' is open to encoding.
    require(Kelm::URI::Decode(Kelm::URI::Encode(bytes, "")) == bytes, "Decode undoes Encode with nothing kept",
            printable(bytes));

    const std::string segment = Kelm::URI::EncodePathSegment(bytes);
    Kelm::URI name{Kelm::URI::StringProxy(segment)};
    // Raw names such as "a:b", "//x", "a?b" or "a#b" would each parse as another component, so
    // these conditions show that the encoding hides every delimiter.
    require(!name.IsAbsolute() && !name.HasAuthority() && !name.HasQuery() && !name.HasFragment()
                && name.GetPath().find('/') == std::string::npos,
            "an encoded name parses as exactly one relative segment", printable(bytes) + " as " + printable(segment));
    require(Kelm::URI::Decode(name.GetPath()) == bytes, "an encoded name decodes to its bytes", printable(bytes));
    // Resolution removes dot segments, so a name such as ".." is lost here unless its encoded form
    // gets through as an ordinary segment.
    name.MakeAbsolute(Kelm::URI("file:///folder/"));
    require(name.GetFilename(true) == bytes, "an encoded name survives resolution as the last segment",
            printable(bytes) + " resolved to " + printable(name.ToString(false)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string first, second;
    OstrelFuzz::splitAtNewline(input, first, second);

    // The whole input is parsed with any newline still in it; the next call parses the first part
    // alone, which the setter checks then start from.
    checkParseSerialise(input);
    checkParseSerialise(first);
    checkPathSetter(first, second);
    // Only the first colon separates: "u:p:q" gives user name "u" and password "p:q". Without a
    // colon, substr(0, npos) makes all of the second part the user name.
    const std::string::size_type colon = second.find(':');
    checkCredentialSetters(first, second.substr(0, colon),
                           colon == std::string::npos ? std::string() : second.substr(colon + 1));
    checkEncoders(input);
    return 0;
}
