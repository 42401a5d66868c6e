#include "lan/LANNetChannelProcessor.h"

#include "contract/RaiseError.h"

#include <Kelm/LocalPathPolicy.h>
#include <Kelm/Transcoder.h>

#include <string>
#include <utility>

namespace KelmOstrel {

namespace {

// Longer paths fail in the Win32 file calls without the long-path prefix.
constexpr std::wstring::size_type kMaximumLocalPathUnits = 259;

constexpr const char* kNotAbsoluteMessage = "A file: URI must name an absolute path, as file:///folder/name does.";

// Refusals raised here directly, not through raiseError, because they carry an errorName.
// Like every other exception of the channel they never show the URI's credentials.
[[noreturn]] void raiseInvalidPath(const Kelm::URI& location, const char* errorName, const char* message)
{
    OstrelException error(INVALID_PATH);
    error.errorName = errorName;
    error.uri = withoutCredentials(location);
    error.message = message;
    throw error;
}

} // namespace

ResolvedLocation LANNetChannelProcessor::resolveLocalPath(Kelm::URI location)
{
    // Judged as written: a relative reference takes the working directory's scheme later.
    if (!location.HasScheme("file") && !location.HasScheme("") && !location.HasScheme("unknown"))
        raiseError(INVALID_ARGUMENT, location, "OstrelLAN only supports file: and empty scheme URIs");

    if (!location.IsAbsolute())
        location.MakeAbsolute(workingDirectory);

    if (!location.GetFragment().empty() || !location.GetQuery(true).empty())
        raiseError(INVALID_ARGUMENT, location, "LAN URIs cannot have query or fragment parts.");

    if (Kelm::LocalPathPolicy::hasPathRelativeToNothing(location))
        raiseInvalidPath(location, "PATH_NOT_ABSOLUTE", kNotAbsoluteMessage);

    if (Kelm::LocalPathPolicy::namesHostWithoutLocalPath(location))
        raiseInvalidPath(location, "REMOTE_HOST_NOT_LOCAL", "file: URIs on this system cannot name another host.");

    if (Kelm::LocalPathPolicy::hasSegmentNamingAnotherObject(location.GetPath()))
        raiseInvalidPath(location, "PATH_SEGMENT_NOT_A_NAME",
                         "A path segment of the URI decodes to a separator or a dot segment.");

    std::wstring path = Kelm::Transcoder::asUTF16(location.GetLocalPath());

    if (Kelm::LocalPathPolicy::dependsOnTheProcess(path))
        raiseInvalidPath(location, "PATH_NOT_ABSOLUTE", kNotAbsoluteMessage);

    if (Kelm::LocalPathPolicy::namesSystemNameSpace(path))
        raiseInvalidPath(location, "PATH_IN_SYSTEM_NAME_SPACE",
                         "file: URIs cannot name the system's device or unparsed name spaces.");

    // A decoded %00 would cut the path short at the file system and name another object.
    if (path.find(L'\0') != std::wstring::npos)
        raiseInvalidPath(location, "PATH_CONTAINS_NUL", "LAN paths cannot contain NUL characters.");

    if (path.size() > kMaximumLocalPathUnits)
        raiseInvalidPath(location, "PATH_TOO_LONG", "");

    return ResolvedLocation{std::move(location), std::move(path)};
}

} // namespace KelmOstrel
