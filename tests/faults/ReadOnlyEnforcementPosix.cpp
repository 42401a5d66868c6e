/*
 * Makes the attempt in a child process that has given up root and probes the file by really
 * opening it for writing; the body runs there only if that open is refused, otherwise a skip
 * report comes back.
 */
#include "ReadOnlyEnforcement.h"

#include "ChildReport.h"
#include "support/UnprivilegedChild.h"

#include <fcntl.h>
#include <unistd.h>

namespace OstrelTest {

std::string runWhereReadOnlyIsEnforced(const std::filesystem::path& readOnlyFile,
                                       const std::function<std::string()>& body)
{
    return runInChild([&] {
        if (!becomeNobody())
            return skipReport("this process cannot become an unprivileged user, and root may write read-only files");
        // Without O_CREAT or O_TRUNC, an open that succeeds leaves the file's content alone.
        const int descriptor = ::open(readOnlyFile.c_str(), O_WRONLY);
        if (descriptor >= 0) {
            ::close(descriptor);
            return skipReport("this system lets an unprivileged user write a file without write permission");
        }
        return body();
    });
}

} // namespace OstrelTest
