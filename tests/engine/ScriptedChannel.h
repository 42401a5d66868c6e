/*
 * Gives a test control over what a request does on its way through the delegator. The test sets a
 * script through ScriptedChannel::scripted() and then calls the channel; the matching request
 * override enters run(), which counts the call and executes the script. Only once the script
 * returns does the override record its inputs and fill its outputs, so a script that throws leaves
 * both as they were. `script`, `destroyed` and `received` have no lock, so the order matters: set
 * up, request, wait for its end, read.
 */
#ifndef OSTREL_TESTS_ENGINE_SCRIPTEDCHANNEL_H
#define OSTREL_TESTS_ENGINE_SCRIPTEDCHANNEL_H

#include "private/RequestDelegator.h"
#include "private/RequestProcessor.h"
#include "support/Latch.h"

#include <OstrelLAN/LANNetChannel.h>
#include <OstrelLAN/OstrelException.h>

#include <atomic>
#include <functional>
#include <string>

namespace OstrelTest {

// A processor whose request operations do what the test scripts: each runs `script` with
// its own name (block on a latch, report progress, throw), then writes fixed values to its
// outputs and records what inputs it received. It touches no file system: it stands for the
// engine's client, the LAN processor.
class ScriptedProcessor
    : public KelmOstrel::RequestProcessor<KelmOstrel::LANNetChannel, KelmOstrel::LANNetChannel,
                                          KelmOstrel::OstrelException> {
public:
    explicit ScriptedProcessor(KelmOstrel::NetChannel* owner) : RequestProcessor(owner) {}

    // Set before the request is handed over; runs on the worker thread.
    std::function<void(ScriptedProcessor&, const std::string& operation)> script;
    // Opened when the worker destroys the processor.
    Latch* destroyed = nullptr;

    // Written by the worker during a request; read by the test after the request's end.
    std::atomic<int> executions{0};
    // Has no lock, unlike the atomic `executions`: reading it while a request still runs is a data
    // race. Operations without inputs, such as GetCWD, leave the text of an earlier request in
    // place.
    std::string received;

    // The two name queries bypass run(), so they neither count as executions nor trigger the
    // script.
    void GetDisplayLocation(std::string& text) override { text = "scripted"; }
    void GetProtocolName(std::string& name) override { name = "Scripted"; }

    void OpenConnection(const Kelm::URI& location, KelmOstrel::NetChannelListener*, bool) override
    {
        run("OpenConnection");
        received = location.ToString(false);
    }
    void CloseConnection(KelmOstrel::NetChannelListener*, bool) override { run("CloseConnection"); }
    void GetData(const Kelm::URI& source, std::ostream& destination, KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetData");
        received = source.ToString(false);
        destination << "payload";
    }
    void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive, KelmOstrel::NetChannelListener*,
                 bool) override
    {
        run("PutData");
        // Only the first line of the source is recorded, since getline stops at a line break. A
        // source "abc" put to D gives "D abc", or "D exclusive abc" when the flag is set.
        std::string content;
        std::getline(source, content);
        received = destination.ToString(false) + (exclusive ? " exclusive " : " ") + content;
    }
    void FileNameExists(const Kelm::URI& target, bool& exists, KelmOstrel::NetChannelListener*, bool) override
    {
        run("FileNameExists");
        received = target.ToString(false);
        exists = true;
    }
    void IsDirectory(const Kelm::URI& target, bool& isDirectory, KelmOstrel::NetChannelListener*, bool) override
    {
        run("IsDirectory");
        received = target.ToString(false);
        isDirectory = true;
    }
    void GetFileSize(const Kelm::URI& target, std::uint64_t& size, KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetFileSize");
        received = target.ToString(false);
        size = 4242;
    }
    void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                      Kelm::TimeStamp& accessed, KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetTimeStamp");
        received = target.ToString(false);
        // Three different values, so that outputs swapped on the way back to the caller show up.
        created = Kelm::TimeStamp(1);
        modified = Kelm::TimeStamp(2);
        accessed = Kelm::TimeStamp(3);
    }
    void Rename(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener*, bool) override
    {
        run("Rename");
        received = from.ToString(false) + " " + to.ToString(false);
    }
    void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener*, bool) override
    {
        run("RemoteCopy");
        received = from.ToString(false) + " " + to.ToString(false);
    }
    void GetCWD(Kelm::URI& directory, KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetCWD");
        // The same answer whatever ChDir was given before: ChDir only records its argument.
        directory = Kelm::URI("file:///scripted/");
    }
    void ChDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener*, bool) override
    {
        run("ChDir");
        received = directory.ToString(false);
    }
    void MkDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener*, bool) override
    {
        run("MkDir");
        received = directory.ToString(false);
    }
    void ChMod(const Kelm::URI& target, std::int32_t mode, KelmOstrel::NetChannelListener*, bool) override
    {
        run("ChMod");
        // The mode is recorded in decimal: octal 0644 appears as "420".
        received = target.ToString(false) + " " + std::to_string(mode);
    }
    void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to, KelmOstrel::NetChannelListener*, bool) override
    {
        run("CopyPermissions");
        received = from.ToString(false) + " " + to.ToString(false);
    }
    void GetDirListing(const Kelm::URI& directory, KelmOstrel::DirListing& entries, std::int32_t detail,
                       KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetDirListing");
        received = directory.ToString(false) + " " + std::to_string(detail);
        // The entry is appended, so whatever the caller's list already held stays in front of it.
        KelmOstrel::DirEntry entry;
        entry.name = Kelm::URI("entry");
        entries.push_back(entry);
    }
    void RemoveFile(const Kelm::URI& target, KelmOstrel::NetChannelListener*, bool) override
    {
        run("RemoveFile");
        received = target.ToString(false);
    }
    void RemoveDir(const Kelm::URI& directory, KelmOstrel::NetChannelListener*, bool) override
    {
        run("RemoveDir");
        received = directory.ToString(false);
    }
    void SetProperties(const KelmOstrel::PropertyList& properties, KelmOstrel::NetChannelListener*, bool) override
    {
        run("SetProperties");
        // The loop appends, so text from an earlier request must go first. Properties a=1 and b=2
        // give "a=1;b=2;", and an empty list gives an empty string.
        received.clear();
        for (const auto& property : properties)
            received += property.first + "=" + property.second + ";";
    }
    void GetProperties(KelmOstrel::PropertyList& properties, KelmOstrel::NetChannelListener*, bool) override
    {
        run("GetProperties");
        properties.emplace_back("kind", "scripted");
    }

protected:
    // Protected, so a test cannot put a processor on the stack or delete it through this type. The
    // latch is optional, but when set it must outlive the processor, because it is opened from
    // here.
    ~ScriptedProcessor() override
    {
        if (destroyed)
            destroyed->open();
    }

private:
    // Each request override calls this before touching `received` or its outputs.
    void run(const std::string& operation)
    {
        // Counted before the script starts, so a request that is blocked in its script or ends by
        // throwing is included. Without a script the request simply goes on to its fixed results.
        ++executions;
        if (script)
            script(*this, operation);
    }
};

// The channel object over the scripted processor, as a host sees it; as the module's own, it
// shuts its processor down before the delegator's destructor runs.
class ScriptedChannel : public KelmOstrel::RequestDelegator<KelmOstrel::LANNetChannel, ScriptedProcessor> {
public:
    ~ScriptedChannel() override { ShutdownProcessor(); }
    // The reference is valid only as long as the processor lives, so it must not be used after
    // shutdown.
    ScriptedProcessor& scripted() { return *processor; }
};

} // namespace OstrelTest

#endif
