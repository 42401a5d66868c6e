// Relative resolution: a reference resolved against a base takes each component from
// where the reference rules say, leaves no dot segments in a path it built, and is stable.

#include "FuzzCheck.h"

#include <Kelm/URI.h>

#include <cstddef>
#include <cstdint>
#include <string>

using OstrelFuzz::printable;
using OstrelFuzz::require;

namespace {

// Compares whole segments, so "a/../b" counts while "a..b" and "..." do not. Percent-encoded dots
// are not decoded here.
bool hasDotSegment(const std::string& path)
{
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = path.find('/', start);
        const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "." || segment == "..")
            return true;
        if (end == std::string::npos)
            return false;
        // After a trailing slash, start equals the path's length, which find and substr both
        // accept; the last segment is then empty and the loop ends.
        start = end + 1;
    }
}

bool sameAuthority(const Kelm::URI& a, const Kelm::URI& b)
{
    return a.HasAuthority() == b.HasAuthority() && a.GetUsername() == b.GetUsername()
        && a.GetPassword() == b.GetPassword() && a.GetHost() == b.GetHost() && a.GetPort() == b.GetPort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string baseText, referenceText;
    OstrelFuzz::splitAtNewline(std::string(reinterpret_cast<const char*>(data), size), baseText, referenceText);
    const Kelm::URI base{Kelm::URI::StringProxy(baseText)};
    const Kelm::URI reference{Kelm::URI::StringProxy(referenceText)};
    const std::string context = "base " + printable(baseText) + ", reference " + printable(referenceText);

    // MakeAbsolute works in place, so a copy is resolved and the reference stays intact for the
    // comparisons below.
    Kelm::URI resolved = reference;
    resolved.MakeAbsolute(base);
    const std::string resolvedText = resolved.ToString(false);

    const bool referenceIsAbsolute = reference.IsAbsolute();
    // Each flag includes the one before it. An absolute reference such as "mailto:x" takes nothing
    // from the base, so its missing authority is expected to stay missing.
    const bool referenceHasAuthority = referenceIsAbsolute || reference.HasAuthority();
    const bool referenceHasPath = referenceHasAuthority || !reference.GetPath().empty();

    require(resolved.GetScheme() == (referenceIsAbsolute ? reference.GetScheme() : base.GetScheme()),
            "the scheme comes from the reference when it has one, else from the base", context);
    require(sameAuthority(resolved, referenceHasAuthority ? reference : base),
            "the authority comes from the reference when it has one, else from the base", context);
    require(resolved.HasFragment() == reference.HasFragment() && resolved.GetFragment() == reference.GetFragment(),
            "the fragment is always the reference's", context);
    const Kelm::URI& querySource = (referenceHasPath || reference.HasQuery()) ? reference : base;
    require(resolved.HasQuery() == querySource.HasQuery() && resolved.GetQuery(true) == querySource.GetQuery(true),
            "the query comes from the reference unless it is a bare fragment or empty", context);
    // With no path of its own, the reference takes over the base's path, which may hold dot
    // segments already.
    if (referenceHasPath) {
        require(!hasDotSegment(resolved.GetPath()), "a path built by resolution holds no dot segments",
                context + " gave " + printable(resolvedText));
        // A relative result is left out because resolving it again could join it to the base a
        // second time.
        if (resolved.IsAbsolute()) {
            Kelm::URI again = resolved;
            again.MakeAbsolute(base);
            require(again == resolved, "resolving an absolute result again changes nothing",
                    context + " gave " + printable(resolvedText) + ", then " + printable(again.ToString(false)));
        }
    }

    // Compares the text rather than the components, so reading the result and writing it again
    // must reproduce it exactly.
    const Kelm::URI reparsed{Kelm::URI::StringProxy(resolvedText)};
    require(reparsed.ToString(false) == resolvedText, "a resolved URI serialises stably",
            context + " gave " + printable(resolvedText));
    (void)resolved.GetLocalPath();
    return 0;
}
