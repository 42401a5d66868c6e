#ifndef OSTREL_TESTS_SUPPORT_CAUGHTERROR_H
#define OSTREL_TESTS_SUPPORT_CAUGHTERROR_H

#include <OstrelLAN/OstrelException.h>

#include <gtest/gtest.h>

namespace OstrelTest {

// The record that `raise` throws. When it throws nothing, the test fails and the record
// returned carries the message "nothing thrown".
template <class Raise>
KelmOstrel::OstrelException caughtError(Raise raise)
{
    try {
        raise();
    } catch (const KelmOstrel::OstrelException& error) {
        return error;
    }
    ADD_FAILURE() << "nothing was thrown";
    KelmOstrel::OstrelException none(KelmOstrel::NOT_SUPPORTED);
    none.message = "nothing thrown";
    return none;
}

} // namespace OstrelTest

#endif
