// The camera plug-in's seven exports: the host contract around the camera code.
#include "HostAbi.h"
#include "Orbita.h"
#include "PluginCore.h"

using namespace framework;

PLUGIN_EXPORT void HOSTABI_CALL Create(int32_t Id, const HostLink *Link, IDirect3DDevice9 *Device,
                                       const HostAllocatorTable *Allocator, uint32_t /*Reserved*/) {
    Guarded([&] {
        AttachToHost(Id, Link, Device, Allocator, 2);
        camera::EmptyTable();
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Eval(const uint8_t *Block, int32_t LastIndex, EvalResult *Result) {
    Guarded([&] {
        if (Result != nullptr) {
            Result->Data = nullptr;
            Result->Count = -1;
        }
        if (Block == nullptr || LastIndex < 1 || !Attached()) return;
        camera::RunCommand(Block, static_cast<uint32_t>(LastIndex) + 1);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Go(uint32_t Time, uint8_t *Done) {
    Guarded([&] {
        uint8_t scratch;
        uint8_t &done = Done != nullptr ? *Done : scratch;
        done = 1;
        if (Attached()) camera::GoCameras(Time, done);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Render(int32_t Slot) {
    Guarded([&] {
        if (Attached()) camera::RenderSlot(Slot);
    });
}

PLUGIN_EXPORT void HOSTABI_CALL Msg(uint32_t /*Value*/) { ClearLastError(); }

PLUGIN_EXPORT void HOSTABI_CALL Close() {
    Guarded([&] {
        if (!Attached()) return;
        camera::CloseCameras();
        GiveBackAllocator();
    });
}

PLUGIN_EXPORT const char *HOSTABI_CALL LastError() { return LastErrorText(); }
