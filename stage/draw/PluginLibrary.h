// Loads a plug-in library by path, as any host does, and resolves its exports.
#pragma once

#include <string>

#include "HostAbi.h"

namespace host {

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary() { Unload(); }
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    // Loads the library and resolves the six required exports and the optional LastError.
    // On failure gives false and a message naming the library and what is missing.
    bool Load(const std::string &path, std::string &error);
    void Unload();
    bool Loaded() const { return Handle != nullptr; }
    const std::string &Path() const { return LibraryPath; }

    PluginCreateFn Create = nullptr;
    PluginEvalFn Eval = nullptr;
    PluginGoFn Go = nullptr;
    PluginRenderFn Render = nullptr;
    PluginMsgFn Msg = nullptr;
    PluginCloseFn Close = nullptr;
    PluginLastErrorFn LastError = nullptr; // absent in plug-ins that do not report failures

    // The last failure's message, "" when none or when the plug-in cannot tell.
    std::string LastErrorMessage() const;

  private:
    void *Handle = nullptr;
    std::string LibraryPath;
};

} // namespace host
