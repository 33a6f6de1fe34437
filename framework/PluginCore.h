// What both plug-ins share of the host contract: the per-library globals, Create's
// attachment to the host, the allocator give-back of Close, unload, and the guard that
// keeps every failure inside the exports (its message is kept for the LastError export).
#pragma once

#include <cstdint>
#include <exception>

#include <d3d9.h>

#include "HostAbi.h"
#include "PresCallback.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace framework {

constexpr size_t LastErrorCapacity = 8192;

// ---- the library's state ----
// Everything a plug-in library keeps between calls, in one record. Each plug-in derives its
// own record from this one (adding its object table) and defines the one instance; the
// framework reaches it through `State`. The allocator table in force is the one thing kept
// apart (PluginAllocator.cpp): it must serve before any constructor has run.
struct TPluginState {
    TPluginState() = default;
    // Library unload: releases the device, then the channel's buffer through the table that
    // gave it. The plug-in's own members (its object table, empty after Close) go first.
    ~TPluginState();
    TPluginState(const TPluginState &) = delete;
    TPluginState &operator=(const TPluginState &) = delete;

    int32_t PluginId = 0;
    IDirect3DDevice9 *Device = nullptr; // counted reference, held from Create until unload
    D3DVIEWPORT9 Viewport{};            // read once in Create
    HostView OwnView{};                 // stands in until the host gives its record, or when it gives none
    HostView *View = &OwnView;          // the host's record
    HostAllocatorTable SavedAllocator{};
    TPresCallback Channel;
    uint32_t CurrentTime = 0; // Time of the latest Go, 0 before the first
    bool Attached = false;    // from Create's allocator hand-over until Close
    // The message of a failure inside the latest export call: room for a message around any
    // path the system can open (PATH_MAX 4096 on Linux, far less through Windows' ANSI calls).
    char LastError[LastErrorCapacity] = "";
};

extern TPluginState &State;

// A failure inside an export. Carries its message in place: raising it allocates nothing
// from any heap the plug-in must account for.
class PluginFailure : public std::exception {
  public:
    explicit PluginFailure(const char *message);
    PluginFailure(const char *prefix, const char *detail, const char *suffix);
    const char *what() const noexcept override { return Text; }

  private:
    char Text[512];
};

// Create's shared steps: adopt the host's allocator table, bind Channel, send
// HostMsgAttach for kinds 1..attachKinds, keep the device, get the HostView and read the
// viewport through its HostDevice. Plug-in specific set-up follows in the caller.
void AttachToHost(int32_t id, const HostLink *link, IDirect3DDevice9 *device,
                  const HostAllocatorTable *allocator, uint16_t attachKinds);

// Close's last step: puts SavedAllocator back if the host's table is in force, and ends
// the attachment.
void GiveBackAllocator();

// True from the moment Create installed the host's allocator table until Close. Objects
// exist only then: before Create and after Close the commands, Go and Render do nothing, so
// no block is ever made under one allocator table and freed under another, and nothing
// reaches for a device or view the host has not given yet.
bool Attached() noexcept;

// ---- failures at the export boundary ----
void ClearLastError() noexcept;
void SetLastError(const char *message) noexcept;
// prefix, detail and suffix in one message. Should they not fit, the middle of the detail (a
// path) gives way to "...": the prefix and the suffix (its closing quote, the reason) stay.
void SetLastError(const char *prefix, const char *detail, const char *suffix) noexcept;
const char *LastErrorText() noexcept;

// Runs an export's body; a failure is kept as the last error and goes no further.
template <typename Body> void Guarded(Body &&body) noexcept {
    ClearLastError();
    try {
        body();
    } catch (const std::bad_alloc &) {
        SetLastError("Out of memory");
    } catch (const std::exception &e) {
        SetLastError(e.what());
    } catch (...) {
        SetLastError("Unknown failure");
    }
}

// Little-endian field readers for command blocks (no alignment assumed).
inline uint16_t ReadU16(const uint8_t *at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
inline uint32_t ReadU32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
float ReadF32(const uint8_t *at);
double ReadF64(const uint8_t *at);

} // namespace framework
