// Listing a large folder through the channel against a bare loop over the same folder
// (the floor: one readdir and one fstatat per entry) and against ls -f and find.
#include "support/BenchChannel.h"
#include "support/ExternalCommand.h"
#include "support/Registration.h"
#include "support/WorkFiles.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace OstrelBench {

namespace {

// Closes the directory stream on every way out.
class DirectoryStream {
public:
    // A failed opendir leaves `stream` null and the constructor throws. The destructor does not
    // run for an object that was never completed, so closedir is never handed a null stream.
    explicit DirectoryStream(const std::filesystem::path& folder) : stream(::opendir(folder.c_str()))
    {
        if (!stream)
            throw std::runtime_error("cannot open " + folder.string() + ": " + std::strerror(errno));
    }
    ~DirectoryStream() { ::closedir(stream); }
    // Two copies would hold the same stream and close it twice.
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return stream; }

private:
    DIR* stream;
};

// The tests run left to right and stop at the first mismatch, so a short name is never read past
// its terminator. "." and ".." match; ".git" fails at name[1] and "..a" at name[2], so hidden
// files still count as entries.
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What every listing must do at the least; `withDetails` adds the fstatat that kind, size
// and time need.
std::uint64_t bareListing(const std::filesystem::path& folder, bool withDetails)
{
    DirectoryStream directory(folder);
    // The descriptor belongs to the stream: it is valid while `directory` lives, and closedir
    // closes it, so it must not be closed separately.
    const int descriptor = ::dirfd(directory.get());
    std::uint64_t entries = 0;
    std::uint64_t checksum = 0;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (withDetails) {
            struct stat attributes;
            // Looking the name up relative to the open folder spares resolving the whole path for
            // each entry. Flag 0 follows symbolic links, so a link to a folder counts as a folder,
            // and a dangling link makes the call fail and ends the listing with an exception.
            if (::fstatat(descriptor, entry->d_name, &attributes, 0) != 0)
                throw std::runtime_error(std::string("cannot stat ") + entry->d_name);
            checksum += static_cast<std::uint64_t>(attributes.st_size)
                      + static_cast<std::uint64_t>(attributes.st_mtim.tv_nsec) + S_ISDIR(attributes.st_mode);
        }
        // Through unsigned char the byte adds 0 to 255; a negative plain char would widen to a
        // huge 64-bit value.
        checksum += static_cast<unsigned char>(entry->d_name[0]);
        ++entries;
    }
    // The sum has no other reader, so without this the compiler could drop the arithmetic that
    // feeds it.
    benchmark::DoNotOptimize(checksum);
    return entries;
}

// The bare loop filling the host's record: what any listing that hands out DirEntry values
// pays for the records themselves (each holds a URI and six strings), before any conversion.
std::uint64_t bareListingIntoRecords(const std::filesystem::path& folder, KelmOstrel::DirListing& listing)
{
    DirectoryStream directory(folder);
    const int descriptor = ::dirfd(directory.get());
    while (const dirent* entry = ::readdir(directory.get())) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        struct stat attributes;
        if (::fstatat(descriptor, entry->d_name, &attributes, 0) != 0)
            throw std::runtime_error(std::string("cannot stat ") + entry->d_name);
        // The record is made inside the listing and filled there, which avoids a separate
        // temporary. The reference is used only within this pass, since a later emplace_back may
        // move the records.
        listing.emplace_back();
        KelmOstrel::DirEntry& record = listing.back();
        record.name = entry->d_name;
        record.kind = S_ISDIR(attributes.st_mode) ? KelmOstrel::ENTRY_DIRECTORY : KelmOstrel::ENTRY_FILE;
        // A folder gets -1 whatever st_size says: one reported with 4096 bytes is stored as -1,
        // while a file of 4096 bytes keeps 4096.
        record.size = S_ISDIR(attributes.st_mode) ? -1 : static_cast<std::int64_t>(attributes.st_size);
        record.modified = Kelm::TimeStamp(static_cast<std::int64_t>(attributes.st_mtim.tv_sec));
    }
    // This counts whatever the listing already held as well, so the caller has to pass an empty
    // one.
    return listing.size();
}

// `body` is captured by value because the benchmark runs after this function has returned.
// Wall-clock time is used so that time spent waiting for another thread or a child process such as
// ls counts too.
void registerListing(const BenchOptions& options, const std::string& name,
                     std::function<void(benchmark::State&)> body)
{
    benchmark::RegisterBenchmark(benchName(options, "Listing/" + name).c_str(),
                                 [body](benchmark::State& state) { runGuarded(state, body); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// A listing that is too short or too long would give a misleading rate, so it throws, and
// runGuarded turns that into the benchmark's error.
void checkCount(std::uint64_t listed, std::uint32_t expected)
{
    if (listed != expected)
        throw std::runtime_error("listed " + std::to_string(listed) + " entries, expected "
                                 + std::to_string(expected));
}

} // namespace

// Other benchmark files define this same function with the same signature, so each of them has to
// be linked into a program of its own.
void registerBenchmarks(const BenchOptions& options)
{
    const std::uint32_t entries = options.listingEntries;
    const std::filesystem::path folder = options.workDirectory / ("listing-" + std::to_string(entries));
    // The folder is prepared while registering, before a benchmark runs, so its creation is never
    // timed.
    ensureListingFolder(folder, entries);
    const std::string folderText = folder.string();

    for (const std::int32_t detail : {1, 0}) {
        registerListing(options, "GetDirListing/detail:" + std::to_string(detail),
                        [folder, entries, detail](benchmark::State& state) {
                            // The connection is opened ahead of the loop and so stays out of the
                            // measured time.
                            BenchChannel channel(folder);
                            const Kelm::URI folderUri = fileUri(folder);
                            for (auto _ : state) {
                                KelmOstrel::DirListing listing;
                                channel->GetDirListing(folderUri, listing, detail);
                                // Releasing the host's listing is the host's business, not the listing's.
                                state.PauseTiming();
                                checkCount(listing.size(), entries);
                                // Assigning an empty listing drops the records while the timer is
                                // stopped; left to the end of the scope, their destruction would
                                // fall after ResumeTiming and be counted.
                                listing = KelmOstrel::DirListing();
                                state.ResumeTiming();
                            }
                            state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
                        });
    }
    for (const bool withDetails : {true, false}) {
        registerListing(options, withDetails ? "BareLoopFstatat" : "BareLoopReaddir",
                        [folder, entries, withDetails](benchmark::State& state) {
                            for (auto _ : state)
                                checkCount(bareListing(folder, withDetails), entries);
                            state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
                        });
    }
    registerListing(options, "BareLoopIntoRecords", [folder, entries](benchmark::State& state) {
        for (auto _ : state) {
            KelmOstrel::DirListing listing;
            checkCount(bareListingIntoRecords(folder, listing), entries);
            state.PauseTiming();
            listing = KelmOstrel::DirListing();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    });
    registerListing(options, "LsF", [folderText, entries](benchmark::State& state) {
        for (auto _ : state)
            runCommand({"ls", "-f", folderText});
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    });
    // -mindepth 1 leaves out the folder itself and -maxdepth 1 stops find from descending.
    // Printing size and modification time makes it query attributes, as the detailed loop does.
    // The doubled backslash hands find the two characters \n, which it expands itself.
    registerListing(options, "FindPrintf", [folderText, entries](benchmark::State& state) {
        for (auto _ : state)
            runCommand({"find", folderText, "-mindepth", "1", "-maxdepth", "1", "-printf", "%s %T@\\n"});
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    });
}

} // namespace OstrelBench
