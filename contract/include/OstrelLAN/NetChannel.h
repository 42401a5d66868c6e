#ifndef OSTRELLAN_NETCHANNEL_H
#define OSTRELLAN_NETCHANNEL_H

// The whole contract between a host and a channel module.

#include <OstrelLAN/DirEntry.h>
#include <OstrelLAN/ErrorCategory.h>
#include <OstrelLAN/NetChannelListener.h>
#include <OstrelLAN/OstrelException.h>
#include <OstrelLAN/PropertyList.h>
#include <Kelm/TimeStamp.h>
#include <Kelm/URI.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace KelmOstrel {

/// The channel as the host sees it: a connection to one folder of a local disk or a network
/// share, and the operations on the objects below it.
///
/// The order of the operations is the order of the virtual table through which hosts call:
/// it never changes.
///
/// \par Threads
/// Every channel has a worker thread of its own. The *request operations* (OpenConnection
/// to GetProperties) run there, one at a time; the *direct operations* (Abort to
/// GetStatusMessage) answer on the calling thread, from any thread, also while a request
/// runs and from inside NetChannelListener::Notify. One place is different: the host's
/// stream code, which the worker runs while GetData or PutData transfers. There the worker
/// does not hold the channel's lock and cannot wait for it, so Abort, GetCurrentOperation,
/// GetProgress and GetStatusMessage throw BUSY, as every request operation does;
/// ThrowLastError, GetDisplayLocation and GetProtocolName answer.
///
/// \par Waiting and asynchronous calls
/// Every request operation takes a listener (may be null) and a flag:
/// - `asynchronous == false` (waiting): returns when the worker has finished the request and
///   its listener has heard the final notification; throws the request's failure.
/// - `asynchronous == true`: returns once the request is handed over. The listener hears
///   ChannelEventStarted, any number of ChannelEventProgress and then exactly one of
///   ChannelEventSucceeded or ChannelEventFailed; ThrowLastError then throws the failure.
/// Either way the listener, when given, hears the same events.
///
/// \par Refusals
/// Before anything is handed over, on the calling thread, a request is refused (and never
/// runs, notifies nobody and leaves the stored error as it was) with:
/// - NOT_CONNECTED: any operation but OpenConnection, CloseConnection, SetProperties and
///   GetProperties, before OpenConnection succeeded or after CloseConnection;
/// - ALREADY_CONNECTED: OpenConnection on a connected channel;
/// - BUSY: another request is still outstanding (handed over and not yet finished);
/// - INVALID_ARGUMENT: a waiting call from inside Notify, which would wait for the very
///   thread it blocks.
/// The connection rules come first: a request that could never run is refused as such, also
/// while another one is outstanding. Inside Notify a request is outstanding in every
/// notification but the final one of an asynchronous request: only from that one may the
/// host hand over the next request, and only asynchronously.
///
/// \par Failures
/// Every failure is an OstrelException thrown by value. A failure of the file system gets the
/// category of its Win32 code, the code in `protocolErrorCode` and `systemErrorCode`, the
/// system's text in `systemMessage` and the location in `uri`. The categories each operation
/// names below are the ones it gives itself; beyond those, any operation on a location may
/// fail as the system's call does (PERMISSION_DENIED, IN_USE, IO_ERROR, NO_SPACE, ...).
/// Running out of memory is OUT_OF_RESOURCES; an exception of another type thrown by the
/// host's stream is UNKNOWN_ERROR; an exception thrown by Notify is dropped.
///
/// \par Locations
/// A location is a `file:` URI or a relative reference, which is resolved against the
/// working directory. Every operation on a location refuses:
/// - INVALID_ARGUMENT: a scheme other than `file:`, a query or a fragment;
/// - INVALID_PATH (`errorName` says which): a path relative to nothing (`file:a.txt`, `file:`,
///   `file://localhost`; on Windows also one without a drive or share), another host where
///   the system has no such paths (Linux), a segment that decodes to a separator or a dot
///   segment (`..%2Fx`, `%2E%2E`), the system's device or unparsed name spaces (`\\.\`,
///   `\\?\` on Windows), a NUL character, a local path of 260 UTF-16 units or more.
/// The exception's `uri` is the resolved location, without credentials.
///
/// \par Aborting
/// Abort makes the outstanding request end with ABORTED, whatever it had done by then: a
/// change already made (a rename, a removal, a new directory) stays made, bytes already
/// written to the host's stream or entries already added to its listing stay there. A
/// transfer checks for an abort before each block; a PutData or RemoteCopy stopped by it
/// deletes the file it created or emptied (see PutData). One whose last block was written keeps its
/// destination whole and still ends with ABORTED.
///
/// \par What the host owns
/// Inputs (locations, the property list, flags) are copied when the call is made. Outputs
/// (`bool&`, `std::uint64_t&`, the time stamps, the URI of GetCWD, the listing, the
/// property list of GetProperties) and streams are the host's own, written or read in place
/// by the worker: for an asynchronous call they must live, untouched by the host, until the
/// final notification. The channel never takes ownership of a listener; it must outlive the
/// request's final notification, also when the channel is deleted before it comes.
///
/// \par Deleting and unloading
/// The host ends a channel with `delete`, from any thread, also from inside Notify. It aborts
/// the outstanding request and returns without waiting for it to end: that request still
/// ends (ABORTED) with its final notification, and its listener and streams are still used
/// until then, while the channel pointer passed to Notify then no longer names a live object.
/// A waiting call on another thread returns with ABORTED. A notification that is already
/// running when another thread calls `delete` may go on calling the channel: `delete` waits
/// for it to return (as other threads' calls do, see NetChannelListener::Notify) before it
/// takes the object apart. Other host code that the worker runs once `delete` has been
/// called (a notification that begins after it, the aborted request's stream code) must
/// not use the channel. A request handed over from a final notification that then deletes
/// the channel never runs: its listener hears ChannelEventStarted and ChannelEventFailed
/// (ABORTED), as of any request. The module may be unloaded at once: on Windows every
/// worker holds the module until it has ended, so FreeLibrary returns at once; elsewhere
/// dlclose waits for the workers of deleted channels to end (for as long as a listener or
/// stream of the host keeps one), and the end of the process waits for them up to ten
/// seconds.
class NetChannel {
public:
    virtual ~NetChannel() {}

    // ---- Direct operations: on the calling thread, from any thread and from Notify ----
    // ---- (but see Threads for the host's stream code) ----

    /// Asks the outstanding request to end with ABORTED; returns at once when there is none.
    /// A request handed over but not yet started is first waited for until the worker starts
    /// it; the request itself is not waited for. It sees the abort at its next progress report or, at the
    /// latest, at its end. From inside Notify it marks the current request, without waiting.
    /// It refuses nothing, but from the host's stream code during a transfer (BUSY, see
    /// Threads above).
    virtual void Abort() = 0;

    /// Throws again the failure of the last request, until the next request starts; does
    /// nothing when that request succeeded or none has run. Refusals (BUSY, NOT_CONNECTED,
    /// ...) are thrown to their caller only and are never stored.
    virtual void ThrowLastError() = 0;

    /// The working directory as a URI text without credentials; empty before the first
    /// successful OpenConnection, and kept after CloseConnection.
    virtual void GetDisplayLocation(std::string& text) = 0;

    /// "LAN".
    virtual void GetProtocolName(std::string& name) = 0;

    /// The outstanding request's operation name (as in this class, "GetData") and the
    /// locations it works on, without credentials (empty where it has none; PutData shows its
    /// destination as the second).
    /// With no request outstanding: "No Operation", "n/a", "n/a". During the final
    /// notification a waiting request is still outstanding; an asynchronous one no longer is.
    virtual void GetCurrentOperation(std::string& operation, std::string& firstArgument,
                                     std::string& secondArgument) = 0;

    /// The figures of the last progress report: `done` and `total` (-1 while unknown). Each
    /// request starts them at 0 and -1; they keep their last values after it ends. Transfers
    /// count bytes (RemoteCopy each byte twice, read and written); a listing reports 0 and -1
    /// for each entry it adds.
    virtual void GetProgress(double& done, double& total) = 0;

    /// Always empty: the LAN channel has no status texts.
    virtual void GetStatusMessage(std::string& message) = 0;

    // ---- Request operations: on the channel's worker thread, one at a time ----

    /// Connects the channel to the existing object at `location`, an absolute `file:` URI,
    /// which becomes the working directory (kept with a trailing "/"). Any existing object is
    /// accepted, a file included. Throws INVALID_ARGUMENT for a relative location, the
    /// location refusals, and NOT_FOUND when nothing is there. ALREADY_CONNECTED when
    /// connected. A failure leaves the channel unconnected; an OpenConnection that completes
    /// connects the channel even when an abort makes it end with ABORTED.
    virtual void OpenConnection(const Kelm::URI& location, NetChannelListener* listener = nullptr,
                                bool asynchronous = false) = 0;

    /// Ends the connection; nothing on the disk changes, and the working directory stays for
    /// GetDisplayLocation. Allowed on an unconnected channel; OpenConnection may follow.
    virtual void CloseConnection(NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Writes the bytes of the file at `source` to `destination`, from the file's start, in
    /// blocks, reporting progress (`total` is the file's size) before each. Stops when the
    /// stream goes bad and throws STREAM_ERROR when it has failed; the stream is not
    /// flushed. Throws NOT_FOUND for a missing file and NOT_A_FILE for a directory. What was
    /// written to the stream before a failure or an abort stays there.
    virtual void GetData(const Kelm::URI& source, std::ostream& destination,
                         NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Stores the bytes of `source`, from its current position to its end, as the file at
    /// `destination`: a new file, or with `exclusive == false` an existing one replaced
    /// (emptied first). Throws STREAM_ERROR before touching the disk when the stream has
    /// failed or is at its end already, and when reading it fails later; ALREADY_EXISTS when
    /// `exclusive` and the name is taken; NOT_A_FILE for a directory; PERMISSION_DENIED for a
    /// read-only file. `total` is known for a stream that can seek.
    ///
    /// A PutData that fails or is aborted deletes the file it created or emptied, and only
    /// that file: one that another program put under the same name meanwhile stays. When it
    /// cannot delete it (the folder refuses it, another program holds it open without delete
    /// sharing, the server is gone), the failure's `message` ends with
    /// "The incomplete destination could not be deleted: " and the file's URI.
    virtual void PutData(std::istream& source, const Kelm::URI& destination, bool exclusive,
                         NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Sets `exists` to whether an object (file, directory, link, dangling or not, device) is
    /// at `target`. Only "there is no such object" gives false: a refused access or an
    /// unreachable server is thrown as the failure it is.
    virtual void FileNameExists(const Kelm::URI& target, bool& exists,
                                NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Sets `isDirectory` to whether the object at `target` is a directory; NOT_FOUND when
    /// there is none.
    virtual void IsDirectory(const Kelm::URI& target, bool& isDirectory,
                             NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Sets `size` to the size in bytes of the file at `target` (through a link, its target's;
    /// a dangling link's own). NOT_A_FILE for a directory, NOT_FOUND when there is nothing.
    virtual void GetFileSize(const Kelm::URI& target, std::uint64_t& size,
                             NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Sets the three times of the object at `target` (through a link, its target's), as
    /// Windows file times: 100 ns units since 1601-01-01 UTC. NOT_FOUND when there is nothing.
    virtual void GetTimeStamp(const Kelm::URI& target, Kelm::TimeStamp& created, Kelm::TimeStamp& modified,
                              Kelm::TimeStamp& accessed, NetChannelListener* listener = nullptr,
                              bool asynchronous = false) = 0;

    /// Renames or moves the object at `from` (a file or a directory; a link itself, never its
    /// target) to `to`. Never replaces: ALREADY_EXISTS when `to` is taken. A read-only object
    /// is moved and stays read-only. NOT_FOUND when `from` is missing or `to`'s folder is.
    /// The failure's `uri` is `from`.
    virtual void Rename(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener = nullptr,
                        bool asynchronous = false) = 0;

    /// Copies the file at `from` to `to`, created or replaced, reporting progress (`total` is
    /// twice the size: each byte counts once read and once written). The source is opened
    /// first, so one that cannot be read never touches the destination. INVALID_ARGUMENT when
    /// both name the same file (by any name or link); NOT_A_FILE for a directory. A failed or
    /// aborted copy deletes its destination as PutData does, with the same message.
    virtual void RemoteCopy(const Kelm::URI& from, const Kelm::URI& to, NetChannelListener* listener = nullptr,
                            bool asynchronous = false) = 0;

    /// Sets `directory` to the working directory, an absolute URI ending with "/".
    virtual void GetCWD(Kelm::URI& directory, NetChannelListener* listener = nullptr,
                        bool asynchronous = false) = 0;

    /// Makes the existing object at `directory` (resolved against the working directory) the
    /// working directory. NOT_FOUND when there is nothing; a failure leaves the working
    /// directory where it was.
    virtual void ChDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;

    /// Makes a directory; its parent must exist (NOT_FOUND otherwise). ALREADY_EXISTS when
    /// the name is taken.
    virtual void MkDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;

    /// Always NOT_SUPPORTED (after the refusals): permissions are not this channel's to change.
    virtual void ChMod(const Kelm::URI& target, std::int32_t mode, NetChannelListener* listener = nullptr,
                       bool asynchronous = false) = 0;

    /// Always NOT_SUPPORTED (after the refusals), as ChMod.
    virtual void CopyPermissions(const Kelm::URI& from, const Kelm::URI& to,
                                 NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Appends to `entries` (it is not cleared first) one DirEntry for each object in the
    /// directory, "." and ".." left out, in the order the system gives. `detail == 1` fills
    /// kind, size and last-write time as well; any other value only the name. Throws
    /// NOT_A_DIRECTORY for a file (or a link to one), NOT_FOUND when there is nothing. Entries
    /// added before a failure or an abort stay in `entries`.
    virtual void GetDirListing(const Kelm::URI& directory, DirListing& entries, std::int32_t detail,
                               NetChannelListener* listener = nullptr, bool asynchronous = false) = 0;

    /// Removes the file at `target` (a link itself, never its target), read-only or not.
    /// NOT_A_FILE for a directory, NOT_FOUND when there is nothing.
    virtual void RemoveFile(const Kelm::URI& target, NetChannelListener* listener = nullptr,
                            bool asynchronous = false) = 0;

    /// Removes the empty directory at `directory`, read-only or not. DIRECTORY_NOT_EMPTY when
    /// it holds anything, NOT_A_DIRECTORY for a file, NOT_FOUND when there is nothing.
    virtual void RemoveDir(const Kelm::URI& directory, NetChannelListener* listener = nullptr,
                           bool asynchronous = false) = 0;

    /// Accepts any list and keeps nothing: the LAN channel has no settings. Allowed on an
    /// unconnected channel.
    virtual void SetProperties(const PropertyList& properties, NetChannelListener* listener = nullptr,
                               bool asynchronous = false) = 0;

    /// Empties `properties` (replaces, never appends to, what it held). Allowed on an
    /// unconnected channel.
    virtual void GetProperties(PropertyList& properties, NetChannelListener* listener = nullptr,
                               bool asynchronous = false) = 0;
};

} // namespace KelmOstrel

#if defined(_WIN32)
#  if defined(OSTREL_BUILDING_MODULE)
#    define OSTREL_MODULE_API __declspec(dllexport)
#  else
#    define OSTREL_MODULE_API __declspec(dllimport)
#  endif
#else
#  define OSTREL_MODULE_API __attribute__((visibility("default")))
#endif

/// The module's one export: a new, unconnected, idle channel, whose worker thread is already
/// started; the host ends it with `delete` (see NetChannel). Throws std::bad_alloc when
/// memory runs out, and an OstrelException (UNKNOWN_ERROR, the system's code in
/// `protocolErrorCode`) when no worker thread can be started.
extern "C" OSTREL_MODULE_API KelmOstrel::NetChannel* createNetChannel();

// What a host that loads the module at run time looks up under the name "createNetChannel".
typedef KelmOstrel::NetChannel* (*CreateNetChannelFunction)();

#endif
