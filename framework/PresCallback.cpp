/*
 * Builds each host message in one reusable buffer and passes it to the host's call-back together
 * with a cleared reply record. Every sender follows the same path: Resize provides the block, the
 * Put helpers fill it byte by byte, and Send makes the call. The buffer outlives a change of
 * allocator table because the release entry is stored beside it.
 */
#include "PresCallback.h"

#include <cstring>

namespace framework {

namespace {

constexpr uint32_t MinimumCapacity = 16;

void PutU16(uint8_t *at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutI32(uint8_t *at, int32_t value) {
    // Unsigned shifts give the two's complement bytes low first: -2 becomes FE FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TPresCallback::~TPresCallback() { ReleaseBuffer(); }

void TPresCallback::ReleaseBuffer() noexcept {
    if (Buffer != nullptr && BufferRelease != nullptr) BufferRelease(Buffer);
    Buffer = nullptr;
    BufferRelease = nullptr;
    // Zero capacity makes the next Resize allocate a new block.
    Length = Capacity = 0;
}

void TPresCallback::SetLink(const HostLink &link) {
    Proc = link.Proc;
    UserData = link.UserData;
}

uint8_t *TPresCallback::Resize(uint32_t length) {
    if (length > Capacity) {
        // One block large enough for every message: once the first message is sent, no
        // later one needs memory (so withdrawing a slot cannot fail for want of it).
        const uint32_t capacity = length < MinimumCapacity ? MinimumCapacity : length;
        auto *block = static_cast<uint8_t *>(PluginAllocate(capacity));
        if (Buffer != nullptr) {
            std::memcpy(block, Buffer, Length);
            // The old block goes back through the entry stored with it, which may belong to an
            // earlier table than the one that just gave the new block.
            if (BufferRelease != nullptr) BufferRelease(Buffer);
        }
        Buffer = block;
        Capacity = capacity;
        BufferRelease = AllocatorInForce().Release;
    }
    Length = length;
    return Buffer;
}

void TPresCallback::Send(HostReply &reply) {
    // The host need not write the reply area; a cleared one reads as "nothing".
    std::memset(&reply, 0, sizeof reply);
    if (Proc != nullptr) Proc(UserData, Buffer, &reply);
}

void TPresCallback::SendSlot(uint16_t code, int32_t pluginId, int32_t slot) {
    if (!Linked()) return;
    uint8_t *m = Resize(HostMsgAddSlotLength); // both slot messages are 10 bytes
    PutU16(m, code);
    PutI32(m + HostMsgPluginIdAt, pluginId);
    PutI32(m + HostMsgSlotAt, slot);
    HostReply reply;
    Send(reply);
}

void TPresCallback::AddSlot(int32_t pluginId, int32_t slot) { SendSlot(HostMsgAddSlot, pluginId, slot); }

void TPresCallback::RemoveSlot(int32_t pluginId, int32_t slot) { SendSlot(HostMsgRemoveSlot, pluginId, slot); }

void TPresCallback::GetBasePath(PluginString &text) {
    // Cleared first, so an unlinked channel or an empty reply leaves an empty text, not the
    // caller's old one.
    text.clear();
    if (!Linked()) return;
    uint8_t *m = Resize(HostMsgGetBasePathLength);
    PutU16(m, HostMsgGetBasePath);
    HostReply reply;
    Send(reply);
    // Count sets the length, so the host's text needs no terminator, and it is copied before the
    // call returns.
    if (reply.Count > 0 && reply.Address != nullptr)
        text.assign(static_cast<const char *>(reply.Address), static_cast<size_t>(reply.Count));
}

void TPresCallback::Attach(int32_t pluginId, uint16_t kind) {
    uint8_t *m = Resize(HostMsgAttachLength);
    PutU16(m, HostMsgAttach);
    PutI32(m + HostMsgPluginIdAt, pluginId);
    PutU16(m + HostMsgAttachKindAt, kind);
    HostReply reply;
    Send(reply);
}

HostView *TPresCallback::GetView() {
    uint8_t *m = Resize(HostMsgGetViewLength);
    PutU16(m, HostMsgGetView);
    HostReply reply;
    Send(reply);
    // Without a Proc the reply stays cleared and this gives null, on which AttachToHost falls back
    // to OwnView.
    return static_cast<HostView *>(const_cast<void *>(reply.Address));
}

} // namespace framework
