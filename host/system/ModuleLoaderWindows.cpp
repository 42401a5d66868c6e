/*
 * Loads a module DLL, looks up its createNetChannel export and returns the module handle and the
 * function together in a ModuleFile. A failed load or a missing export throws ModuleLoadFailure
 * and leaves no module reference held. After a success the caller holds that reference until it
 * calls unloadModuleFile.
 */
#include "host/system/ModuleFile.h"

#include <windows.h>

namespace OstrelClient {

namespace {

std::string lastErrorText(DWORD code)
{
    char* text = nullptr;
    // The system allocates the text, hence the LocalFree below. IGNORE_INSERTS keeps placeholders
    // such as %1 literal, as there are no arguments to fill them.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System messages end in a line break, which would split the code from its text.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (code " + std::to_string(code) + ")";
}

} // namespace

const char* moduleFileName()
{
    return "OstrelLAN.dll";
}

std::filesystem::path executableFolder()
{
    // 32768 characters hold the longest path Windows supports, so no retry with a larger buffer is
    // needed.
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

ModuleFile loadModuleFile(const std::filesystem::path& modulePath, const std::string& shownName)
{
    // LOAD_WITH_ALTERED_SEARCH_PATH requires an absolute path.
    std::filesystem::path file = std::filesystem::absolute(modulePath);
    // The module's own folder first for its dependencies (the core library, the runtime),
    // wherever the module lies.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        throw ModuleLoadFailure("cannot load the module " + shownName + ": " + lastErrorText(GetLastError()));
    FARPROC symbol = GetProcAddress(module, "createNetChannel");
    if (!symbol) {
        FreeLibrary(module);
        throw ModuleLoadFailure("the module " + shownName + " does not export createNetChannel");
    }
    // Through void(*)(): the one function type that converts without a cast-type warning.
    return ModuleFile{module, reinterpret_cast<CreateNetChannelFunction>(reinterpret_cast<void (*)()>(symbol))};
}

// The factory's code may be unmapped here, so nothing from the module may be called afterwards.
void unloadModuleFile(const ModuleFile& module)
{
    FreeLibrary(static_cast<HMODULE>(module.handle));
}

} // namespace OstrelClient
