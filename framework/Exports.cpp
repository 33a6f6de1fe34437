// The seven exports of a plug-in library, the same for both plug-ins: the host contract
// around the plug-in's hooks. Before Create and after Close no command, Go or Render
// reaches the plug-in's objects; no failure crosses an export (LastError keeps it).
#include "HostAbi.h"
#include "PluginCore.h"
#include "PluginHooks.h"

using namespace framework;

PLUGIN_EXPORT void HOSTABI_CALL Create(int32_t Id, const HostLink *Link, IDirect3DDevice9 *Device,
                                       const HostAllocatorTable *Allocator, uint32_t /*Reserved*/) {
    Guarded([&] {
        AttachToHost(Id, Link, Device, Allocator, Plugin.AttachKinds);
        Plugin.Created();
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Eval(const uint8_t *Block, int32_t LastIndex, EvalResult *Result) {
    Guarded([&] {
        const bool hasCode = Block != nullptr && LastIndex >= 1;
        if (Result != nullptr && (hasCode || Plugin.ResultSetForEveryEval)) {
            Result->Data = nullptr;
            Result->Count = Plugin.NoReplyCount;
        }
        if (!hasCode || !Attached() || (Result == nullptr && Plugin.NeedsResult)) return;
        EvalResult unused{nullptr, Plugin.NoReplyCount};
        Plugin.RunCommand(Block, static_cast<uint32_t>(LastIndex) + 1, Result != nullptr ? *Result : unused);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Go(uint32_t Time, uint8_t *Done) {
    Guarded([&] {
        uint8_t scratch;
        uint8_t &done = Done != nullptr ? *Done : scratch;
        done = 1;
        if (Attached()) Plugin.Go(Time, done);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Render(int32_t Slot) {
    Guarded([&] {
        if (Attached()) Plugin.Render(Slot);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Msg(uint32_t /*Value*/) { ClearLastError(); }

PLUGIN_EXPORT void HOSTABI_CALL Close() {
    Guarded([&] {
        if (!Attached()) return;
        Plugin.Close();
        GiveBackAllocator();
    });
}

PLUGIN_EXPORT const char *HOSTABI_CALL LastError() { return LastErrorText(); }
