#ifndef OSTREL_PRIVATE_REQUEST_H
#define OSTREL_PRIVATE_REQUEST_H

#include <OstrelLAN/NetChannelListener.h>

#include <cstring>
#include <string>

namespace KelmOstrel {

// One channel operation packed with its arguments, to be run on the worker thread. The
// engine knows requests only through this base; the name is both what GetCurrentOperation
// reports and how the engine recognises the kinds it treats specially.
template <class Interface>
class Request {
public:
    Request(NetChannelListener* listener, bool asynchronous, const char* name)
        : listener(listener), name(name), asynchronous(asynchronous)
    {
    }
    virtual ~Request() {}
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Performs the operation on `channel`, always waiting (asynchronous false).
    virtual void Execute(Interface& channel) = 0;
    // The operation's name and the texts of its two arguments, for GetCurrentOperation.
    virtual void Describe(std::string& operation, std::string& firstArgument, std::string& secondArgument) const = 0;

    // Whole-text compares: a name that merely begins with one of these does not count.
    bool RequiresConnection() const
    {
        return !(isNamed("OpenConnection") || isNamed("CloseConnection") || isNamed("GetProperties") ||
                 isNamed("SetProperties"));
    }
    bool OpensConnection() const { return isNamed("OpenConnection"); }
    bool isNamed(const char* text) const { return std::strcmp(name, text) == 0; }

    NetChannelListener* const listener; // may be null
    const char* const name;             // static text
    const bool asynchronous;
};

} // namespace KelmOstrel

#endif
