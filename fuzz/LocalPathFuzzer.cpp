// Local paths: the file: URI made from a local path, written out and read back, gives
// that very path; and any file: URI yields a path without failing.

#include "FuzzCheck.h"

#include <Kelm/URI.h>

#include <cstddef>
#include <cstdint>
#include <string>

using OstrelFuzz::printable;
using OstrelFuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const Kelm::URI made = Kelm::URI::FromLocalPath(input);
    require(made.HasScheme("file"), "a local path becomes a file: URI", printable(input));
    require(made.GetLocalPath() == input, "a local path's URI gives the path back",
            printable(input) + " came back as " + printable(made.GetLocalPath()));
    const std::string text = made.ToString(false);
    const Kelm::URI reread{Kelm::URI::StringProxy(text)};
    require(reread == made, "a local path's URI reads back from its text", printable(text));
    require(reread.GetLocalPath() == input, "a local path survives its URI's text",
            printable(input) + " via " + printable(text) + " came back as " + printable(reread.GetLocalPath()));

    // The input as URI text, and as a reference inside a folder, as a host would pass it.
    (void)Kelm::URI(Kelm::URI::StringProxy(input)).GetLocalPath();
    Kelm::URI relative{Kelm::URI::StringProxy(input)};
    relative.MakeAbsolute(Kelm::URI("file:///folder/site/"));
    (void)relative.GetLocalPath();
    return 0;
}
