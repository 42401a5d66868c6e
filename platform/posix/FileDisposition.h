#ifndef OSTREL_PLATFORM_POSIX_FILEDISPOSITION_H
#define OSTREL_PLATFORM_POSIX_FILEDISPOSITION_H

#include "Handles.h"

namespace KelmOstrel {
namespace Posix {

// Closes the descriptor of a file marked for deletion and deletes the file, if its name
// still reaches it. Returns whether the descriptor closed, with errno set when it did not;
// as on Windows, a deletion that cannot be made is not the close's failure.
bool closeDeletingFile(OpenFile& file);

} // namespace Posix
} // namespace KelmOstrel

#endif
