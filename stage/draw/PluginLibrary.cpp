#include "PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
void *OpenLibrary(const std::string &path) { return LoadLibraryA(path.c_str()); }
void *Symbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string OpenError() { return "error " + std::to_string(GetLastError()); }
#else
void *OpenLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *Symbol(void *handle, const char *name) { return dlsym(handle, name); }
void CloseLibrary(void *handle) { dlclose(handle); }
std::string OpenError() {
    const char *why = dlerror();
    return why != nullptr ? why : "unknown error";
}
#endif

template <typename Fn> bool Resolve(void *handle, const char *name, Fn &fn) {
    fn = reinterpret_cast<Fn>(Symbol(handle, name));
    return fn != nullptr;
}

} // namespace

bool PluginLibrary::Load(const std::string &path, std::string &error) {
    Unload();
    Handle = OpenLibrary(path);
    if (Handle == nullptr) {
        error = "cannot load plug-in '" + path + "': " + OpenError();
        return false;
    }
    LibraryPath = path;
    const char *missing = nullptr;
    if (!Resolve(Handle, "Create", Create)) missing = "Create";
    else if (!Resolve(Handle, "Eval", Eval)) missing = "Eval";
    else if (!Resolve(Handle, "Go", Go)) missing = "Go";
    else if (!Resolve(Handle, "Render", Render)) missing = "Render";
    else if (!Resolve(Handle, "Msg", Msg)) missing = "Msg";
    else if (!Resolve(Handle, "Close", Close)) missing = "Close";
    if (missing != nullptr) {
        error = "plug-in '" + path + "' has no export '" + missing + "'";
        Unload();
        return false;
    }
    Resolve(Handle, "LastError", LastError);
    return true;
}

void PluginLibrary::Unload() {
    if (Handle != nullptr) CloseLibrary(Handle);
    Handle = nullptr;
    Create = nullptr;
    Eval = nullptr;
    Go = nullptr;
    Render = nullptr;
    Msg = nullptr;
    Close = nullptr;
    LastError = nullptr;
}

std::string PluginLibrary::LastErrorMessage() const {
    if (LastError == nullptr) return {};
    const char *text = LastError();
    return text != nullptr ? text : "";
}

} // namespace host
