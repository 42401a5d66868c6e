/*
 * Rewords a failed transfer's exception for the user, changing only the message of a copy, so the
 * category and location stay as they came. One function appends what became of the destination,
 * the other replaces one spelling of a location with another.
 */
#include "host/TransferOutcome.h"

namespace OstrelClient {

namespace {

void addToMessage(KelmOstrel::OstrelException& error, const std::string& addition)
{
    // The line shows the location when there is no message; it must not go missing.
    if (error.message.empty() && !error.uri.IsEmpty())
        error.message = error.uri.ToString(false);
    error.message = error.message.empty() ? addition : error.message + "; " + addition;
}

} // namespace

KelmOstrel::OstrelException reportedTransferFailure(const KelmOstrel::OstrelException& error,
                                                    DestinationAfterFailure destinationState,
                                                    const std::string& destination)
{
    KelmOstrel::OstrelException reported = error;
    switch (destinationState) {
    case DestinationAfterFailure::Untouched:
    case DestinationAfterFailure::Gone:
        break;
    case DestinationAfterFailure::Whole:
        addToMessage(reported, "too late: the transfer had completed, " + destination + " is whole");
        break;
    case DestinationAfterFailure::Incomplete:
        // The channel names a destination that it could not delete: once is enough.
        if (error.message.find("incomplete") == std::string::npos)
            addToMessage(reported, destination + " is left incomplete");
        break;
    case DestinationAfterFailure::Unknown:
        addToMessage(reported, destination + " may be left incomplete");
        break;
    }
    return reported;
}

KelmOstrel::OstrelException withShownLocation(const KelmOstrel::OstrelException& error, const std::string& quoted,
                                              const std::string& shown)
{
    KelmOstrel::OstrelException reported = error;
    // An empty `quoted` must stop here: it matches at every position, so the loop below would
    // insert `shown` without end.
    if (quoted == shown || quoted.empty())
        return reported;
    if (reported.message.empty() && reported.uri.ToString(false) == quoted)
        reported.message = shown;
    // The search resumes after the inserted text, so a `shown` that contains `quoted` is not
    // matched again: with "b" shown as "a/b", "b: b" becomes "a/b: a/b".
    for (std::string::size_type at = reported.message.find(quoted); at != std::string::npos;
         at = reported.message.find(quoted, at + shown.size()))
        reported.message.replace(at, quoted.size(), shown);
    return reported;
}

} // namespace OstrelClient
