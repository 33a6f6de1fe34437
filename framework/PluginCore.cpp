#include "PluginCore.h"

#include <cstdio>
#include <cstring>

#include "PluginAllocator.h"

namespace framework {

namespace {
HostView OwnView{}; // stands in until the host gives its record, and when it answers message 13 with none
bool IsAttached = false;
} // namespace

int32_t PluginId = 0;
IDirect3DDevice9 *Device = nullptr;
D3DVIEWPORT9 Viewport{};
HostView *View = &OwnView;
HostAllocatorTable SavedAllocator{};
TPresCallback Channel;
uint32_t CurrentTime = 0;

namespace {

char LastError[512] = "";

// Library finalisation: the device, then the channel's buffer (through the table that
// gave it). Defined after Channel, so it runs before Channel's own destructor. The object
// tables free their own storage (empty after Close) as they are destroyed.
struct Lifetime {
    ~Lifetime() {
        if (Device != nullptr) {
            Device->Release();
            Device = nullptr;
        }
        Channel.ReleaseBuffer();
    }
} TheLifetime;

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
    std::snprintf(to, size, "%s%s%s", a ? a : "", b ? b : "", c ? c : "");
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

    SavedAllocator = AllocatorInForce();
    // A table without allocate or release entries cannot serve; keep ours then.
    if (tableCopy.Allocate != nullptr && tableCopy.Release != nullptr) InstallAllocator(tableCopy);
    IsAttached = true;
    PluginId = id;
    Channel.SetLink(linkCopy);
    for (uint16_t kind = 1; kind <= attachKinds; ++kind) Channel.Attach(PluginId, kind);

    if (device != nullptr) device->AddRef();
    if (Device != nullptr) Device->Release();
    Device = device;

    View = Channel.GetView();
    if (View == nullptr) {
        std::memset(&OwnView, 0, sizeof OwnView);
        View = &OwnView;
    }
    IDirect3DDevice9 *hostDevice = View->HostDevice;
    CallReference callHostDevice(hostDevice);
    if (hostDevice != nullptr) hostDevice->GetViewport(&Viewport);
}

void GiveBackAllocator() {
    if (!BuiltInAllocatorInForce()) InstallAllocator(SavedAllocator);
    IsAttached = false;
}

bool Attached() noexcept { return IsAttached; }

void ClearLastError() noexcept { LastError[0] = '\0'; }
void SetLastError(const char *message) noexcept { CopyText(LastError, sizeof LastError, message); }
const char *LastErrorText() noexcept { return LastError; }

float ReadF32(const uint8_t *at) {
    const uint32_t bits = ReadU32(at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double ReadF64(const uint8_t *at) {
    const uint64_t bits = static_cast<uint64_t>(ReadU32(at)) | (static_cast<uint64_t>(ReadU32(at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace framework
