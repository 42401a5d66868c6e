/*
 * Reads standard input only after waitForInput reports on it, so that a give-up can end a wait
 * that a plain read would sit through.
 */
#include "host/system/StandardInput.h"

#include "host/system/InputWakeup.h"

#include <cerrno>
#include <unistd.h>

namespace OstrelClient {

StandardInputRead readStandardInput(char* into, std::size_t size, std::size_t& count)
{
    for (;;) {
        const InputWait wait = waitForInput(STDIN_FILENO);
        if (wait == InputWait::GaveUp)
            return StandardInputRead::GaveUp;
        if (wait == InputWait::Failed)
            return StandardInputRead::Failed;
        ssize_t got = ::read(STDIN_FILENO, into, size);
        if (got >= 0) {
            // The end of the input is Data with a count of 0; count is left unset on other
            // results.
            count = static_cast<std::size_t>(got);
            return StandardInputRead::Data;
        }
        // These errors mean no bytes were taken, so the loop waits again.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return StandardInputRead::Failed;
    }
}

void wakeStandardInput()
{
    giveUpInputs();
}

void resumeStandardInput()
{
    resumeInputs();
}

} // namespace OstrelClient
