#ifndef OSTREL_TESTS_HOST_CLIENTPARTSFIXTURE_H
#define OSTREL_TESTS_HOST_CLIENTPARTSFIXTURE_H

// What ClientPartsTest.cpp shares with its cases of one system (ClientPartsTestPosix.cpp,
// ClientPartsTestWindows.cpp): folder listings, links, the single-file steps' fixture, and
// the values that differ by system.

#include "host/ErrorReport.h"
#include "host/Locations.h"
#include "host/system/LocalPath.h"
#include "host/Session.h"
#include "host/SiteOperations.h"

#include "support/InterposedChannel.h"
#include "support/SeededBytes.h"
#include "support/TempFolder.h"

#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace OstrelClientTest {

using namespace OstrelClient;
using OstrelTest::TempFolder;
using OstrelTest::seededBytes;
using KelmOstrel::OstrelException;

// The platform's own code for a full disk and for a missing folder, with the system's text.
extern const int kNoSpaceCode;
extern const int kNoFolderCode;

// Destinations in `folder` that are a pipe or a device, made for the test where need be.
std::vector<std::filesystem::path> pipesAndDevicesIn(const TempFolder& folder);

inline std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        names.insert(OstrelTest::TempFolder::utf8(entry.path().filename()));
    return names;
}

// Whether the test could make a link; Wine's CreateSymbolicLinkW reports success and makes none.
inline bool madeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool toFolder)
{
    std::error_code error;
    if (toFolder)
        std::filesystem::create_directory_symlink(target, link, error);
    else
        std::filesystem::create_symlink(target, link, error);
    if (!error && std::filesystem::is_symlink(std::filesystem::symlink_status(link, error)))
        return true;
    std::cout << "skipped the link part: this system made no link (" << error.message()
              << "); the end-to-end tests plant Unix links for the Windows build\n";
    return false;
}


// ---- The single-file steps at each moment of their work ----

inline const std::string kOld = "the old version";

inline bool isPartialName(const Kelm::URI& location)
{
    const std::string name = lastName(location);
    const std::string ending = ".ostrel-partial";
    return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// A hook that runs `action` once: at the `nth` call of `operation` on the destination (or,
// with `onPartial`, on the partial file).
inline OstrelTest::InterposedChannel::Hook onceAt(const std::string& operation, int nth, bool onPartial,
                                                  std::function<void()> action)
{
    auto seen = std::make_shared<int>(0);
    return [=](const std::string& called, const Kelm::URI& location) {
        if (called == operation && isPartialName(location) == onPartial && ++*seen == nth)
            action();
    };
}

// A session connected to a temporary folder through an interposed channel of the module,
// as the client's commands use one. The folder holds dest.bin (the old version) and
// src.bin (10000 bytes: three blocks of the channel's).
class ClientFileSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto interposed = std::make_unique<OstrelTest::InterposedChannel>(
            std::unique_ptr<KelmOstrel::NetChannel>(createNetChannel()));
        channel = interposed.get();
        session = std::make_unique<Session>(std::move(interposed), ProgressSettings{true, false});
        session->connect(folder.uri());
        folder.writeFile("dest.bin", kOld);
        folder.writeFile("src.bin", content);
    }
    void TearDown() override
    {
        channel->before = nullptr;
        channel->after = nullptr;
        channel->onProgress = nullptr;
        session.reset();
    }

    std::string shown(const std::string& name) const { return shownLocation(folder.uri(name)); }
    std::string shownLocal(const std::string& name) const { return utf8Path(folder.path(name)); }
    // The partial files in the folder.
    std::vector<std::string> partials() const
    {
        std::vector<std::string> found;
        for (const std::string& name : namesIn(folder.path()))
            if (isPartialName(Kelm::URI::FromLocalPath(TempFolder::utf8(folder.path(name)))))
                found.push_back(name);
        return found;
    }

    enum class Step { Put, Copy, Get };
    static const char* stepName(Step step) { return step == Step::Put ? "put" : step == Step::Copy ? "cp" : "get"; }

    // One step from src.bin onto dest.bin: "succeeded", or the line of its failure, which
    // `failure` then holds.
    std::string run(Step step, const TransferNames& names = TransferNames("dest.bin"))
    {
        try {
            if (step == Step::Put)
                putFile(*session, folder.path("src.bin"), Kelm::URI("dest.bin"), false, names);
            else if (step == Step::Copy)
                copyFile(*session, Kelm::URI("src.bin"), Kelm::URI("dest.bin"), names);
            else
                getFile(*session, Kelm::URI("src.bin"), folder.path("dest.bin"), names);
        } catch (const OstrelException& error) {
            failure = error;
            return errorLine(error);
        }
        return "succeeded";
    }

    OstrelException failure{KelmOstrel::UNKNOWN_ERROR};

    const std::string content = seededBytes(10000);
    TempFolder folder;
    OstrelTest::InterposedChannel* channel = nullptr;
    std::unique_ptr<Session> session;
};

} // namespace OstrelClientTest

#endif
