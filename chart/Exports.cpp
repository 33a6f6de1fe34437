// The chart plug-in's seven exports: the host contract around the chart code.
#include "HostAbi.h"
#include "Linova.h"
#include "PluginCore.h"

using namespace framework;

PLUGIN_EXPORT void HOSTABI_CALL Create(int32_t Id, const HostLink *Link, IDirect3DDevice9 *Device,
                                       const HostAllocatorTable *Allocator, uint32_t /*Reserved*/) {
    Guarded([&] {
        AttachToHost(Id, Link, Device, Allocator, 1);
        chart::SetIdentity(chart::IdentityMatrix);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Eval(const uint8_t *Block, int32_t LastIndex, EvalResult *Result) {
    Guarded([&] {
        if (Block == nullptr || Result == nullptr || LastIndex < 1) return;
        Result->Data = nullptr;
        Result->Count = 0;
        if (Attached()) chart::RunCommand(Block, static_cast<uint32_t>(LastIndex) + 1, *Result);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Go(uint32_t Time, uint8_t *Done) {
    Guarded([&] {
        uint8_t scratch;
        uint8_t &done = Done != nullptr ? *Done : scratch;
        done = 1;
        if (Attached()) chart::GoCharts(Time, done);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Render(int32_t Slot) {
    Guarded([&] {
        if (Attached()) chart::RenderSlot(Slot);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Msg(uint32_t /*Value*/) { ClearLastError(); }

PLUGIN_EXPORT void HOSTABI_CALL Close() {
    Guarded([&] {
        if (!Attached()) return;
        chart::DestroyAllCharts();
        GiveBackAllocator();
    });
}

PLUGIN_EXPORT const char *HOSTABI_CALL LastError() { return LastErrorText(); }
