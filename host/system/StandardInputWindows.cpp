#include "host/system/StandardInput.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <windows.h>

namespace OstrelClient {

namespace {

// An empty pipe cannot be waited on together with an event; it is looked at this often.
constexpr DWORD kPipeLookInterval = 10;
// A console's read returns nothing when Ctrl-C is pressed, as at the end of the input; the
// interruption has this long to arrive before the read counts as the end.
constexpr DWORD kConsoleInterruptGrace = 500;

std::atomic<HANDLE> wakeEvent{nullptr};
std::atomic<bool> givenUp{false};

HANDLE theWakeEvent()
{
    static std::once_flag made;
    std::call_once(made, [] { wakeEvent.store(CreateEventW(nullptr, TRUE, FALSE, nullptr)); });
    return wakeEvent.load();
}

// A pipe that PeekNamedPipe cannot look into (Wine's view of a POSIX pipe) is read by a
// thread of its own, so that the wait for its bytes can be woken. The thread reads into a
// buffer of static storage that outlives it: after a give-up it may still be inside
// ReadFile, and it is cancelled, or it ends with the process.
class PipeReaderThread {
public:
    // Data: `count` bytes copied; GaveUp or Failed as readStandardInput says.
    StandardInputRead read(HANDLE input, char* into, std::size_t size, std::size_t& count)
    {
        if (!started && !start(input))
            return StandardInputRead::Failed;
        // The end and a failure are final: the thread has ended after either.
        if (!ended) {
            SetEvent(wanted);
            HANDLE waits[2] = {done, theWakeEvent()};
            DWORD which = WaitForMultipleObjects(waits[1] ? 2 : 1, waits, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0) {
                // The thread may be inside ReadFile; it ends after it, seeing the give-up.
                CancelSynchronousIo(thread);
                return StandardInputRead::GaveUp;
            }
            ended = !succeeded || got == 0;
        }
        if (!succeeded) {
            if (error == ERROR_BROKEN_PIPE) {
                count = 0;
                return StandardInputRead::Data;
            }
            SetLastError(error);
            return StandardInputRead::Failed;
        }
        count = got < size ? got : size;
        std::memcpy(into, storage, count);
        return StandardInputRead::Data;
    }

private:
    bool start(HANDLE input)
    {
        source = input;
        wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wanted || !done)
            return false;
        thread = CreateThread(nullptr, 0, &PipeReaderThread::run, this, 0, nullptr);
        started = thread != nullptr;
        return started;
    }

    static DWORD WINAPI run(void* self)
    {
        PipeReaderThread& reader = *static_cast<PipeReaderThread*>(self);
        for (;;) {
            WaitForSingleObject(reader.wanted, INFINITE);
            if (givenUp.load())
                return 0;
            DWORD count = 0;
            reader.succeeded = ReadFile(reader.source, storage, sizeof storage, &count, nullptr) != 0;
            reader.error = reader.succeeded ? 0 : GetLastError();
            reader.got = count;
            if (givenUp.load())
                return 0;
            bool last = !reader.succeeded || count == 0;
            SetEvent(reader.done);
            if (last)
                return 0;
        }
    }

    static char storage[64 * 1024];
    HANDLE source = nullptr;
    HANDLE wanted = nullptr;
    HANDLE done = nullptr;
    HANDLE thread = nullptr;
    bool started = false;
    bool ended = false;
    // Written by the thread before it signals `done`, read after the wait for it.
    bool succeeded = false;
    DWORD error = 0;
    DWORD got = 0;
};

char PipeReaderThread::storage[64 * 1024];

// Waits until the pipe holds bytes or has ended (true), or until woken or unable to look
// (false, with `result` saying which; NotSupported: PeekNamedPipe cannot look into it).
enum class PipeLook { Readable, Woken, Failed, NotSupported };

PipeLook waitForPipe(HANDLE input, std::size_t& readable)
{
    for (;;) {
        if (givenUp.load())
            return PipeLook::Woken;
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                readable = 0;
                return PipeLook::Readable;
            }
            return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? PipeLook::NotSupported
                                                                                   : PipeLook::Failed;
        }
        if (available > 0) {
            readable = available;
            return PipeLook::Readable;
        }
        HANDLE event = theWakeEvent();
        if (event)
            WaitForSingleObject(event, kPipeLookInterval);
        else
            Sleep(kPipeLookInterval);
    }
}

} // namespace

StandardInputRead readStandardInput(char* into, std::size_t size, std::size_t& count)
{
    HANDLE event = theWakeEvent();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD type = GetFileType(input);
    if (givenUp.load())
        return StandardInputRead::GaveUp;
    if (type == FILE_TYPE_PIPE) {
        static bool peekable = true;
        static PipeReaderThread reader;
        std::size_t readable = 0;
        PipeLook look = peekable ? waitForPipe(input, readable) : PipeLook::NotSupported;
        if (look == PipeLook::NotSupported) {
            peekable = false;
            return reader.read(input, into, size, count);
        }
        if (look == PipeLook::Woken)
            return StandardInputRead::GaveUp;
        if (look == PipeLook::Failed)
            return StandardInputRead::Failed;
        if (readable == 0) {
            count = 0;
            return StandardInputRead::Data;
        }
        if (readable < size)
            size = readable;
    }
    DWORD got = 0;
    if (!ReadFile(input, into, static_cast<DWORD>(size), &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) {
            count = 0;
            return StandardInputRead::Data;
        }
        if (GetLastError() == ERROR_OPERATION_ABORTED && event
            && WaitForSingleObject(event, kConsoleInterruptGrace) == WAIT_OBJECT_0)
            return StandardInputRead::GaveUp;
        return StandardInputRead::Failed;
    }
    DWORD consoleMode = 0;
    if (got == 0 && type == FILE_TYPE_CHAR && GetConsoleMode(input, &consoleMode) && event
        && WaitForSingleObject(event, kConsoleInterruptGrace) == WAIT_OBJECT_0)
        return StandardInputRead::GaveUp;
    count = got;
    return StandardInputRead::Data;
}

void wakeStandardInput()
{
    givenUp.store(true);
    HANDLE event = theWakeEvent();
    if (event)
        SetEvent(event);
}

void resumeStandardInput()
{
    // Given up for good: a pipe's reader thread may have taken bytes that nobody will read.
}

} // namespace OstrelClient
