#ifndef OSTREL_HOST_TRANSFEROUTCOME_H
#define OSTREL_HOST_TRANSFEROUTCOME_H

#include <OstrelLAN/OstrelException.h>

#include <string>

namespace OstrelClient {

// What became of what a transfer wrote (its partial file) when the transfer failed. The
// channel deletes a file that it had begun to write, and the client a partial file that
// remains (an abort can land after the last write); a file system that fails can keep both
// from deleting. An interruption can also come after the new version has taken its name.
enum class DestinationAfterFailure {
    Untouched,  // the request ended before it opened anything
    Gone,       // what was written has been deleted
    Whole,      // the new version has its name: the interruption came too late
    Incomplete, // what was written remains
    Unknown     // the site could not be asked
};

// The failure as the user is told it: `error`, and what became of `destination` (shown as
// the user should read it) unless that is nothing to speak of.
KelmOstrel::OstrelException reportedTransferFailure(const KelmOstrel::OstrelException& error,
                                                    DestinationAfterFailure destinationState,
                                                    const std::string& destination);

// `error` with the text `quoted`, wherever its message quotes it (the channel quotes the
// locations it was given), read as `shown`: for a location that the user knows by another
// name, such as one reached through a folder held open. Where the message is empty and the
// error's location is `quoted`, the message becomes `shown`.
KelmOstrel::OstrelException withShownLocation(const KelmOstrel::OstrelException& error, const std::string& quoted,
                                              const std::string& shown);

} // namespace OstrelClient

#endif
