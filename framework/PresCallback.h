// TPresCallback: the plug-in's one channel to the host's call-back function. It owns the
// message buffer and sends every host message with its exact byte layout.
#pragma once

#include <cstdint>

#include "HostAbi.h"
#include "PluginAllocator.h"

namespace framework {

class TPresCallback {
  public:
    TPresCallback() = default;
    ~TPresCallback();
    TPresCallback(const TPresCallback &) = delete;
    TPresCallback &operator=(const TPresCallback &) = delete;

    void SetLink(const HostLink &link);
    // Messages 1, 2 and 4 are dropped while the link has no Proc or UserData 0.
    void AddSlot(int32_t pluginId, int32_t slot);
    void RemoveSlot(int32_t pluginId, int32_t slot);
    void GetBasePath(PluginString &text);
    // Messages 12 and 13 are always sent.
    void Attach(int32_t pluginId, uint16_t kind);
    HostView *GetView();

    // Releases the buffer through the release entry of the table that allocated it.
    void ReleaseBuffer() noexcept;
    bool Linked() const { return Proc != nullptr && UserData != 0; }

  private:
    // The buffer keeps its block between messages; it remembers which table's release
    // entry gives it back, since the table in force changes in Create and Close.
    uint8_t *Resize(uint32_t length);
    void SendSlot(uint16_t code, int32_t pluginId, int32_t slot);
    void Send(HostReply &reply);

    uint8_t *Buffer = nullptr;
    uint32_t Length = 0;
    uint32_t Capacity = 0;
    intptr_t(HOSTABI_CALL *BufferRelease)(void *) = nullptr;
    HostProc Proc = nullptr;
    uintptr_t UserData = 0;
};

} // namespace framework
