/*
 * Carries a plug-in's shared state from Create to Close and formats the messages its failures
 * leave behind. AttachToHost installs the host's allocator before the first channel message goes
 * out, then takes over the device and the view; GiveBackAllocator undoes the allocator step.
 * PluginFailure and the last-error setters write through CopyText, which shortens text to fit
 * fixed buffers instead of allocating.
 */
#include "PluginCore.h"

#include <cstdio>
#include <cstring>

#include "PluginAllocator.h"

namespace framework {

TPluginState::~TPluginState() {
    if (Device != nullptr) {
        Device->Release();
        Device = nullptr;
    }
    // Channel's own destructor calls this again afterwards, finds Buffer null and does nothing, so
    // the block is released once.
    Channel.ReleaseBuffer();
}

namespace {

// A reference held for the length of one call.
class CallReference {
  public:
    explicit CallReference(IUnknown *object) : Object(object) {
        if (Object != nullptr) Object->AddRef();
    }
    ~CallReference() {
        if (Object != nullptr) Object->Release();
    }
    CallReference(const CallReference &) = delete;
    CallReference &operator=(const CallReference &) = delete;

  private:
    IUnknown *Object;
};

void CopyText(char *to, size_t size, const char *a, const char *b = "", const char *c = "") {
    a = a ? a : "", b = b ? b : "", c = c ? c : "";
    const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    constexpr size_t Ellipsis = 3;
    // The second test catches a prefix and suffix that leave under two characters of the detail;
    // snprintf then simply cuts the end.
    if (la + lb + lc < size || la + lc + Ellipsis + 2 >= size) {
        std::snprintf(to, size, "%s%s%s", a, b, c);
        return;
    }
    // With size 512, a prefix of 10, a suffix of 20 and a detail of 600, kept is 478: 239 from
    // each end, 511 characters plus the terminator.
    const size_t kept = size - 1 - la - lc - Ellipsis, head = kept / 2, tail = kept - head;
    std::snprintf(to, size, "%s%.*s...%s%s", a, static_cast<int>(head), b, b + lb - tail, c);
}

} // namespace

PluginFailure::PluginFailure(const char *message) { CopyText(Text, sizeof Text, message); }

PluginFailure::PluginFailure(const char *prefix, const char *detail, const char *suffix) {
    CopyText(Text, sizeof Text, prefix, detail, suffix);
}

void AttachToHost(int32_t id, const HostLink *link, IDirect3DDevice9 *device,
                  const HostAllocatorTable *allocator, uint16_t attachKinds) {
    const HostLink linkCopy = link != nullptr ? *link : HostLink{nullptr, 0};
    const HostAllocatorTable tableCopy = allocator != nullptr ? *allocator : BuiltInAllocator();
    CallReference callDevice(device);

    State.SavedAllocator = AllocatorInForce();
    // A table without allocate or release entries cannot serve; keep ours then.
    if (tableCopy.Allocate != nullptr && tableCopy.Release != nullptr) InstallAllocator(tableCopy);
    State.Attached = true;
    State.PluginId = id;
    State.Channel.SetLink(linkCopy);
    for (uint16_t kind = 1; kind <= attachKinds; ++kind) State.Channel.Attach(State.PluginId, kind);

    // AddRef comes before Release so that passing the device already held cannot drop its count to
    // zero in between.
    if (device != nullptr) device->AddRef();
    if (State.Device != nullptr) State.Device->Release();
    State.Device = device;

    State.View = State.Channel.GetView();
    if (State.View == nullptr) {
        // Cleared on each fallback, which leaves HostDevice null, so the viewport read below is
        // skipped.
        std::memset(&State.OwnView, 0, sizeof State.OwnView);
        State.View = &State.OwnView;
    }
    IDirect3DDevice9 *hostDevice = State.View->HostDevice;
    CallReference callHostDevice(hostDevice);
    if (hostDevice != nullptr) hostDevice->GetViewport(&State.Viewport);
}

void GiveBackAllocator() {
    if (!BuiltInAllocatorInForce()) InstallAllocator(State.SavedAllocator);
    State.Attached = false;
}

bool Attached() noexcept { return State.Attached; }

void ClearLastError() noexcept { State.LastError[0] = '\0'; }
void SetLastError(const char *message) noexcept { CopyText(State.LastError, sizeof State.LastError, message); }
void SetLastError(const char *prefix, const char *detail, const char *suffix) noexcept {
    CopyText(State.LastError, sizeof State.LastError, prefix, detail, suffix);
}
const char *LastErrorText() noexcept { return State.LastError; }

float ReadF32(const uint8_t *at) {
    const uint32_t bits = ReadU32(at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double ReadF64(const uint8_t *at) {
    // The low word comes first: bytes 00 00 00 00 00 00 F0 3F give 0x3FF0000000000000, which is
    // 1.0.
    const uint64_t bits = static_cast<uint64_t>(ReadU32(at)) | (static_cast<uint64_t>(ReadU32(at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace framework
