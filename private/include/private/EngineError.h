#ifndef OSTREL_PRIVATE_ENGINEERROR_H
#define OSTREL_PRIVATE_ENGINEERROR_H

#include <OstrelLAN/ErrorCategory.h>

namespace KelmOstrel {

// A failure record that the engine raises itself, from the category alone, marked with
// the source position that raised it so that a host can tell where it came from.
template <class Exception>
Exception engineError(ErrorCategory category, const char* sourceFile, int sourceLine)
{
    Exception error(category);
    error.sourceFile = sourceFile;
    error.sourceLine = sourceLine;
    return error;
}

} // namespace KelmOstrel

#endif
