#ifndef KELM_URI_H
#define KELM_URI_H

#include <Kelm/Export.h>

#include <string>

namespace Kelm {

// A URI reference (RFC 3986). Parsing never fails: any text splits into scheme,
// authority, path, query and fragment by the RFC's own reference grammar, and the
// components keep their percent-encoded form. Only GetLocalPath and the decoding
// getters decode.
class KELM_API URI {
public:
    // Narrow UTF-8 text passed by value.
    class KELM_API StringProxy {
    public:
        StringProxy(const std::string& text) : text(text) {}
        StringProxy(const char* text) : text(text ? text : "") {}
        const std::string& str() const { return text; }
        operator const std::string&() const { return text; }

    private:
        std::string text;
    };

    URI();
    URI(const URI& other);
    URI(URI&& other) noexcept;
    URI(StringProxy text);
    URI& operator=(const URI& other);
    URI& operator=(URI&& other) noexcept;
    URI& operator=(StringProxy text);
    virtual ~URI();

    // Virtual slots, in this order.
    virtual bool IsAbsolute() const;                  // has a scheme
    virtual bool HasScheme(StringProxy scheme) const; // case-insensitive; "" asks for no scheme
    virtual std::string ToString(bool decoded) const; // serialisation; false keeps the encoding
    // RFC 3986 section 5.2, in place. In the Windows build only, a file: URI's leading drive
    // segment ("/C:" or "C:") or share is a root that dot segments never climb above, as a
    // drive and \\server\share are there: file:///C:/a/b with "../.." gives file:///C:/, and
    // file://server/share/ with "../x" gives file://server/share/x, as file:////server/share/
    // with "../x" gives file:////server/share/x. A share is the first segment after a host
    // other than "localhost", or the server and share after a leading "//" of the path;
    // each must be a name, not empty and not a dot segment.
    // Elsewhere "/C:" and a share are ordinary segments and the same give file:///,
    // file://server/x and file:////server/x.
    virtual void MakeAbsolute(const URI& base);
    // The local path of a file: URI as UTF-8 text, percent-decoded. On Windows the drive
    // form (C:\a\b) or the UNC form (\\server\share\x; host "localhost" is local);
    // elsewhere the POSIX form (/a/b; another host gives //server/share/x). A decoded
    // %00 stays in the text as a NUL byte. Dot segments stay in the text as the path has
    // them: only MakeAbsolute removes them. The file calls then take "." and ".." out of
    // the text before they look at the disk, in both builds (Win32 does, and so does the
    // Linux layer): ".." takes the name before it away, be it a link, a file or missing,
    // and never climbs above the root ("/", a drive, \\server\share; on Linux a leading
    // "//" is "/"), so a location reaches the same object however it is spelt and whatever
    // the links on its way lead to.
    virtual std::string GetLocalPath() const;

    bool IsEmpty() const;
    std::string GetScheme() const;
    bool HasAuthority() const;
    std::string GetUsername() const;
    std::string GetPassword() const;
    void SetUsername(StringProxy username); // "" removes it
    void SetPassword(StringProxy password); // "" removes it
    std::string GetHost() const;
    std::string GetPort() const;
    std::string GetPath() const;            // encoded form
    void SetPath(StringProxy path);         // taken as encoded text
    bool HasQuery() const;
    std::string GetQuery(bool encoded) const;  // true: as written; false: decoded
    bool HasFragment() const;
    std::string GetFragment() const;        // encoded form; empty when absent
    std::string GetFilename(bool decoded) const; // the last path segment

    bool operator==(const URI& other) const;
    bool operator!=(const URI& other) const { return !(*this == other); }

    // Percent-encodes every byte outside the unreserved set and `keep`.
    static std::string Encode(const std::string& text, const char* keep);
    // Encodes a name so that it parses back as exactly one relative path segment
    // ("c:x", "a#b", "%41", "a/b" all survive) and decodes to the same bytes.
    static std::string EncodePathSegment(const std::string& name);
    // Decodes %XX escapes; a malformed escape is kept as it stands.
    static std::string Decode(const std::string& text);
    // The file: URI of a local path (UTF-8, in the platform's form; see GetLocalPath).
    static URI FromLocalPath(const std::string& localPath);

private:
    void Parse(const std::string& text);
    std::string AuthorityText() const;

    // Every component keeps the text it was written with; the flags tell an empty
    // component from an absent one, so that any text serialises back unchanged.
    std::string scheme;
    bool authorityPresent = false;
    bool userinfoPresent = false;
    std::string username;
    bool passwordPresent = false;
    std::string password;
    std::string host;      // IPv6 literals keep their brackets
    bool portPresent = false;
    std::string port;
    std::string path;
    bool queryPresent = false;
    std::string query;
    bool fragmentPresent = false;
    std::string fragment;
};

} // namespace Kelm

#endif
