/*
 * Answers both platform questions with a constant false, as this is the POSIX build.
 */
#include "support/RunningUnderWine.h"

namespace OstrelTest {

bool runningUnderWine()
{
    return false;
}

bool windowsBuild()
{
    return false;
}

} // namespace OstrelTest
