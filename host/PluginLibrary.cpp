#include "PluginLibrary.h"

#include <dlfcn.h>

namespace host {

namespace {
template <typename Fn> bool Resolve(void *handle, const char *name, Fn &fn) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return fn != nullptr;
}
} // namespace

bool PluginLibrary::Load(const std::string &path, std::string &error) {
    Unload();
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        const char *why = dlerror();
        error = "cannot load plug-in '" + path + "': " + (why ? why : "unknown error");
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
    if (Handle != nullptr) dlclose(Handle);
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
