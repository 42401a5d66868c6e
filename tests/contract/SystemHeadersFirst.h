#ifndef OSTREL_TESTS_CONTRACT_SYSTEMHEADERSFIRST_H
#define OSTREL_TESTS_CONTRACT_SYSTEMHEADERSFIRST_H

// The contract as a host includes it after its own system headers. A test file includes the
// system headers, then this; each such file is a host of its own, and what this defines is
// local to it.
//
// Winsock and <netdb.h> define HOST_NOT_FOUND, the name of a category; its value is taken
// here, before the contract comes in, to see that the contract leaves the macro alone.

#ifdef HOST_NOT_FOUND
namespace {
constexpr long kSystemHostNotFound = HOST_NOT_FOUND;
}
#endif

#include <OstrelLAN/LANNetChannel.h>
#include <OstrelLAN/NetChannel.h>

#include <gtest/gtest.h>

namespace {

// A host's own listener, to see that the declarations it builds on compile here.
class HostListener : public KelmOstrel::NetChannelListener {
public:
    void Notify(KelmOstrel::NetChannel*, int) override {}
};

// The system's macro is as the system defined it, and the category is reached under its
// own name the way the contract's header tells a host to.
void expectTheSystemsMacroAndTheCategory(bool systemDefinesTheMacro)
{
    HostListener listener;
    listener.Notify(nullptr, KelmOstrel::ChannelEventStarted);
#ifdef HOST_NOT_FOUND
    EXPECT_TRUE(systemDefinesTheMacro);
    EXPECT_EQ(HOST_NOT_FOUND, kSystemHostNotFound);
#else
    EXPECT_FALSE(systemDefinesTheMacro);
#endif
#pragma push_macro("HOST_NOT_FOUND")
#undef HOST_NOT_FOUND
    const KelmOstrel::ErrorCategory category = KelmOstrel::HOST_NOT_FOUND;
#pragma pop_macro("HOST_NOT_FOUND")
    EXPECT_EQ(category, 3);
    EXPECT_STREQ(KelmOstrel::errorCategoryName(category), "HOST_NOT_FOUND");
}

} // namespace

#endif
