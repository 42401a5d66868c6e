/*
 * Reports whether several processors are available, asking once and keeping the answer.
 */
#include "host/BriefWatch.h"

#include <Kelm/Processors.h>

namespace OstrelClient {

bool briefWatchIsWorthwhile()
{
    static const bool worthwhile = Kelm::processorsAvailable() > 1;
    return worthwhile;
}

} // namespace OstrelClient
