#ifndef OSTREL_PRIVATE_REPLAYREQUEST_H
#define OSTREL_PRIVATE_REPLAYREQUEST_H

#include "contract/RaiseError.h"
#include "private/Request.h"

#include <OstrelLAN/NetChannelListener.h>
#include <Kelm/URI.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace KelmOstrel {

// Where a request kind has nothing to show in an argument text.
constexpr int kNothingShown = -1;

// A request that holds the arguments of one operation and replays them on the worker.
// Held types are values for inputs, copied when the request is built, and references for
// outputs and streams, which the operation uses in place. FirstShown and SecondShown are the
// positions of the held locations that GetCurrentOperation shows, or kNothingShown.
template <class Interface, const char* Name, auto Operation, int FirstShown, int SecondShown, class... Held>
class ReplayRequest : public Request<Interface> {
public:
    template <class... Arguments>
    ReplayRequest(NetChannelListener* listener, bool asynchronous, Arguments&&... arguments)
        : Request<Interface>(listener, asynchronous, Name), held(std::forward<Arguments>(arguments)...)
    {
    }

    void Execute(Interface& channel) override
    {
        std::apply([&](auto&... arguments) { (channel.*Operation)(arguments..., this->listener, false); }, held);
    }

    void Describe(std::string& operation, std::string& firstArgument, std::string& secondArgument) const override
    {
        operation = Name;
        firstArgument = shown<FirstShown>();
        secondArgument = shown<SecondShown>();
    }

private:
    template <int Position>
    std::string shown() const
    {
        if constexpr (Position == kNothingShown) {
            return std::string();
        } else {
            const auto& location = std::get<Position>(held);
            static_assert(std::is_same<std::decay_t<decltype(location)>, Kelm::URI>::value,
                          "only locations are shown");
            return withoutCredentials(location).ToString(false);
        }
    }

    std::tuple<Held...> held;
};

} // namespace KelmOstrel

#endif
