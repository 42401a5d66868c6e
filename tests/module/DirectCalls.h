#ifndef OSTREL_TESTS_MODULE_DIRECTCALLS_H
#define OSTREL_TESTS_MODULE_DIRECTCALLS_H

#include <OstrelLAN/NetChannel.h>

#include <functional>
#include <string>

namespace OstrelTest {

// One of the channel's seven direct operations, called for its own sake (its outputs dropped).
struct DirectCall {
    const char* name;
    std::function<void(KelmOstrel::NetChannel&)> call;
};

// In their order in NetChannel.
inline const DirectCall kDirectCalls[] = {
    {"Abort", [](KelmOstrel::NetChannel& channel) { channel.Abort(); }},
    {"ThrowLastError", [](KelmOstrel::NetChannel& channel) { channel.ThrowLastError(); }},
    {"GetDisplayLocation",
     [](KelmOstrel::NetChannel& channel) {
         std::string text;
         channel.GetDisplayLocation(text);
     }},
    {"GetProtocolName",
     [](KelmOstrel::NetChannel& channel) {
         std::string name;
         channel.GetProtocolName(name);
     }},
    {"GetCurrentOperation",
     [](KelmOstrel::NetChannel& channel) {
         std::string operation, first, second;
         channel.GetCurrentOperation(operation, first, second);
     }},
    {"GetProgress",
     [](KelmOstrel::NetChannel& channel) {
         double done, total;
         channel.GetProgress(done, total);
     }},
    {"GetStatusMessage",
     [](KelmOstrel::NetChannel& channel) {
         std::string message;
         channel.GetStatusMessage(message);
     }},
};

} // namespace OstrelTest

#endif
