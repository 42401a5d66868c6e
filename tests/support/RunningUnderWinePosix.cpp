#include "support/RunningUnderWine.h"

namespace OstrelTest {

bool runningUnderWine()
{
    return false;
}

} // namespace OstrelTest
