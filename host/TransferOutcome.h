#ifndef OSTREL_HOST_TRANSFEROUTCOME_H
#define OSTREL_HOST_TRANSFEROUTCOME_H

#include <OstrelLAN/OstrelException.h>

#include <string>

namespace OstrelClient {

// What became of a transfer's destination on the site when the transfer failed. The channel
// deletes a destination that it had begun to write, but an abort can land after the last
// write (the request then ends as aborted with the whole file in place), and a file system
// that fails can keep the channel from deleting.
enum class DestinationAfterFailure {
    Untouched,  // the request ended before it opened the destination
    Gone,       // the channel deleted what it had written
    Whole,      // every byte arrived: the abort came too late
    Incomplete, // what was written remains
    Unknown     // the site could not be asked
};

// The failure as the user is told it: `error`, and what became of `destination` (shown as
// the user should read it) unless that is nothing to speak of.
KelmOstrel::OstrelException reportedTransferFailure(const KelmOstrel::OstrelException& error,
                                                    DestinationAfterFailure destinationState,
                                                    const std::string& destination);

} // namespace OstrelClient

#endif
