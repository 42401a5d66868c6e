// URI resolution as the channel does it for every file operation: any URI a host passes
// either resolves to a local path without NUL of at most 259 units, or is refused with a
// clear error that shows no credentials. The same URI then goes through a real channel's
// query, which must answer or fail cleanly.

#include "FuzzCheck.h"

#include "lan/LANNetChannelImpl.h"
#include "lan/LANNetChannelProcessor.h"

#include <OstrelLAN/NetChannel.h>
#include <Kelm/URI.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

using KelmOstrel::OstrelException;
using OstrelFuzz::printable;
using OstrelFuzz::require;

namespace {

constexpr std::wstring::size_type kMaximumLocalPathUnits = 259;

// One folder for the whole run: a site with a file in it, connected once.
struct FuzzSite {
    std::filesystem::path root;
    KelmOstrel::LANNetChannelProcessor* processor = nullptr;
    std::unique_ptr<KelmOstrel::NetChannel> channel;

    FuzzSite()
    {
        root = std::filesystem::temp_directory_path() / ("ostrel-fuzz-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(root / "site" / "sub");
        std::ofstream(root / "site" / "file.txt") << "content";
        const Kelm::URI site = Kelm::URI::FromLocalPath((root / "site").string() + "/");

        // A bare processor, driven on this thread; its worker only waits.
        processor = new KelmOstrel::LANNetChannelProcessor(nullptr);
        processor->OpenConnection(site, nullptr, false);
        channel.reset(new KelmOstrel::LANNetChannelImpl());
        channel->OpenConnection(site);
    }
    ~FuzzSite()
    {
        channel.reset();
        processor->Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

FuzzSite* site = nullptr;

void removeSite()
{
    delete site;
    site = nullptr;
}

bool showsNoCredentials(const Kelm::URI& uri)
{
    return uri.GetUsername().empty() && uri.GetPassword().empty();
}

void checkResolution(const std::string& text)
{
    Kelm::URI location{Kelm::URI::StringProxy(text)};
    try {
        const KelmOstrel::ResolvedLocation resolved = site->processor->resolveLocalPath(location);
        const Kelm::URI& absolute = resolved.uri;
        const std::wstring& path = resolved.path;
        require(path.find(L'\0') == std::wstring::npos, "a resolved path holds no NUL", printable(text));
        require(path.size() <= kMaximumLocalPathUnits, "a resolved path has at most 259 units",
                printable(text) + " gave " + std::to_string(path.size()) + " units");
        require(absolute.IsAbsolute(), "the location is absolute once resolved", printable(text));
        require(absolute.HasScheme("file") || absolute.HasScheme("unknown"),
                "a resolved location names a file: (or unknown:) URI", printable(absolute.ToString(false)));
        require(!absolute.HasQuery() || absolute.GetQuery(true).empty(), "a resolved location has no query",
                printable(text));
        require(absolute.GetFragment().empty(), "a resolved location has no fragment", printable(text));
        // Anything else would be taken relative to the process's current folder.
        require(absolute.HasAuthority() || (!absolute.GetPath().empty() && absolute.GetPath()[0] == '/'),
                "a resolved location has an absolute path", printable(absolute.ToString(false)));
    } catch (const OstrelException& error) {
        require(error.category == KelmOstrel::INVALID_ARGUMENT || error.category == KelmOstrel::INVALID_PATH,
                "resolution refuses only with INVALID_ARGUMENT or INVALID_PATH",
                printable(text) + " gave " + KelmOstrel::errorCategoryName(error.category));
        require(error.errorName != nullptr, "an error always has a name text", printable(text));
        require(!error.message.empty() || std::string(error.errorName) == "PATH_TOO_LONG",
                "a refusal says why", printable(text));
        require(showsNoCredentials(error.uri), "a refusal shows no credentials",
                printable(text) + " shown as " + printable(error.uri.ToString(false)));
    }
}

void checkChannelQuery(const std::string& text)
{
    bool exists = false;
    try {
        site->channel->FileNameExists(Kelm::URI(Kelm::URI::StringProxy(text)), exists);
    } catch (const OstrelException& error) {
        require(error.errorName != nullptr, "an error always has a name text", printable(text));
        require(showsNoCredentials(error.uri), "a channel error shows no credentials",
                printable(text) + " shown as " + printable(error.uri.ToString(false)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    site = new FuzzSite();
    std::atexit(removeSite);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkResolution(text);
    checkChannelQuery(text);
    return 0;
}
