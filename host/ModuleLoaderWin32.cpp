/*
 * Loads the channel library through the Win32 loader, looks up its createNetChannel export and
 * returns that as a typed factory pointer. Whichever step fails throws ModuleLoadFailure with the
 * path in UTF-8. The library stays loaded after a successful return, since the pointer leads into
 * its code.
 */
#include "host/ChannelModule.h"

#include <Kelm/Transcoder.h>

#include <windows.h>

namespace OstrelClient {

namespace {

std::string lastErrorText(DWORD code)
{
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System messages end in a line break: for code 5, "Access is denied." plus CR LF becomes
    // "Access is denied. (code 5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (code " + std::to_string(code) + ")";
}

} // namespace

const char* moduleFileName()
{
    return "OstrelLAN.dll";
}

CreateNetChannelFunction loadChannelFactory(const std::filesystem::path& modulePath)
{
    // LOAD_WITH_ALTERED_SEARCH_PATH is defined for absolute paths only.
    std::filesystem::path file = std::filesystem::absolute(modulePath);
    std::string shown = Kelm::Transcoder::asUTF8(modulePath.wstring());
    // The module's own folder first for its dependencies (the core library, the runtime),
    // wherever --module points.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        throw ModuleLoadFailure("cannot load the module " + shown + ": " + lastErrorText(GetLastError()));
    FARPROC symbol = GetProcAddress(module, "createNetChannel");
    if (!symbol)
        throw ModuleLoadFailure("the module " + shown + " does not export createNetChannel");
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    return reinterpret_cast<CreateNetChannelFunction>(reinterpret_cast<void (*)()>(symbol));
}

} // namespace OstrelClient
