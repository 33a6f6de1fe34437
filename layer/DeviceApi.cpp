// The C API of linova/Device.h over GLContext and GLDevice: errors become result values and a
// per-thread message; no exception leaves a function. A host's device handle is no address but
// a number that names an entry of the device table and the entry's generation, so that a handle
// freed already (freed twice, used after free) or never made is refused with a message instead
// of being followed into freed memory.
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <linova/Device.h>

#include "GLContext.h"
#include "GLDevice.h"

namespace {

struct DeviceEntry {
    layer::GLDevice *Device = nullptr; // null while the entry is free
    uint32_t Generation = 1;            // counts the devices the entry has held; never 0
    bool SmoothLines = true;
    bool InFrame = false; // between begin_frame and end_frame
};

// Entries are never removed (a deque keeps them in place as it grows); a freed one is reused
// with the next generation. A handle is (generation << 16) | (index + 1): never 0. (After 65535
// devices in one entry its generation comes round again.)
constexpr uintptr_t IndexBits = 16, IndexMask = (uintptr_t(1) << IndexBits) - 1, GenerationMask = 0xFFFF;
std::deque<DeviceEntry> Devices;
std::mutex DevicesLock;

linova_device *HandleOf(size_t index, uint32_t generation) {
    return reinterpret_cast<linova_device *>((static_cast<uintptr_t>(generation) << IndexBits) | (index + 1));
}

// The live entry a handle names, or null.
DeviceEntry *EntryOf(const linova_device *handle) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    const size_t index = static_cast<size_t>(value & IndexMask);
    const uintptr_t generation = value >> IndexBits;
    std::lock_guard<std::mutex> hold(DevicesLock);
    if (index == 0 || index > Devices.size() || generation > GenerationMask) return nullptr;
    DeviceEntry &entry = Devices[index - 1];
    return entry.Device != nullptr && entry.Generation == generation ? &entry : nullptr;
}

thread_local std::string LastError;

linova_result Fail(linova_result result, const std::string &why) {
    try {
        LastError = why;
    } catch (...) { // no room for the message: the value still says what failed
    }
    return result;
}

// One OpenGL context for every device of the process; made with the first device and
// destroyed with the last.
layer::GLContext *Context = nullptr;
unsigned DevicesAlive = 0;

void DropContext() {
    if (DevicesAlive == 0) delete Context, Context = nullptr;
}

// Puts a made device into a free entry (or a new one); null when the table is full or cannot
// grow.
linova_device *Register(layer::GLDevice *device) {
    std::lock_guard<std::mutex> hold(DevicesLock);
    size_t index = 0;
    while (index < Devices.size() && Devices[index].Device != nullptr) ++index;
    if (index == Devices.size()) {
        if (index >= IndexMask) return nullptr;
        try {
            Devices.emplace_back();
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    DeviceEntry &entry = Devices[index];
    entry.Device = device;
    entry.SmoothLines = true;
    entry.InFrame = false;
    return HandleOf(index, entry.Generation);
}

linova_result CreateDevice(uint32_t width, uint32_t height, uint32_t samples, linova_device **out) {
    if (Context == nullptr) Context = new layer::GLContext();
    if (!Context->Ok()) {
        const std::string why = Context->Error();
        DropContext();
        return Fail(LINOVA_RESULT_NO_OPENGL, why);
    }
    std::string error;
    const auto multiSample = static_cast<D3DMULTISAMPLE_TYPE>(samples > 1 ? samples : 0);
    layer::GLDevice *device = layer::GLDevice::Create(width, height, error, multiSample);
    if (device == nullptr) {
        DropContext();
        return Fail(LINOVA_RESULT_NO_TARGET, error);
    }
    linova_device *handle = Register(device);
    if (handle == nullptr) {
        device->Release();
        DropContext();
        return Fail(LINOVA_RESULT_OUT_OF_MEMORY, "no room for another device");
    }
    ++DevicesAlive;
    *out = handle;
    return LINOVA_RESULT_OK;
}

// The entry of a handle for a call, or null with the reason kept.
DeviceEntry *Live(const linova_device *handle) {
    DeviceEntry *entry = EntryOf(handle);
    if (entry != nullptr) return entry;
    Fail(LINOVA_RESULT_INVALID_ARGUMENT, handle == nullptr ? "no device"
                                                           : "no such device: it was freed, or never came from "
                                                             "linova_device_create");
    return nullptr;
}

// References held on `device` besides the caller's.
ULONG OtherReferences(IDirect3DDevice9 *device) {
    const ULONG refs = device->AddRef();
    device->Release();
    return refs - 2;
}

void SetTransform(IDirect3DDevice9 *device, D3DTRANSFORMSTATETYPE state, const float *matrix) {
    D3DMATRIX m{};
    if (matrix != nullptr) std::memcpy(&m, matrix, sizeof m);
    else m._11 = m._22 = m._33 = m._44 = 1.0f;
    device->SetTransform(state, &m);
}

// Runs `body`, turning an exception into a result.
template <typename Body> linova_result Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return Fail(LINOVA_RESULT_OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception &e) {
        return Fail(LINOVA_RESULT_NO_OPENGL, e.what());
    } catch (...) {
        return Fail(LINOVA_RESULT_NO_OPENGL, "unexpected failure");
    }
}

} // namespace

extern "C" {

linova_result linova_device_create(uint32_t width, uint32_t height, uint32_t samples, linova_device **device) {
    if (device == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no place for the device");
    *device = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "the size must be 1 to 16384 pixels each way");
    if (samples == 0 || samples > 16) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "samples must be 1 to 16");
    return Guarded([&] { return CreateDevice(width, height, samples, device); });
}

IDirect3DDevice9 *linova_device_d3d9(linova_device *handle) {
    DeviceEntry *device = Live(handle);
    return device != nullptr ? device->Device : nullptr;
}

linova_result linova_device_set_smooth_lines(linova_device *handle, int on) {
    DeviceEntry *device = Live(handle);
    if (device == nullptr) return LINOVA_RESULT_INVALID_ARGUMENT;
    device->SmoothLines = on != 0;
    return LINOVA_RESULT_OK;
}

linova_result linova_device_begin_frame(linova_device *handle, uint32_t clear_argb, const HostView *view) {
    DeviceEntry *device = Live(handle);
    if (device == nullptr) return LINOVA_RESULT_INVALID_ARGUMENT;
    if (device->InFrame) return Fail(LINOVA_RESULT_OUT_OF_ORDER, "a frame is begun already: end it first");
    return Guarded([&] {
        layer::GLDevice *d = device->Device;
        d->BeginFrame();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear_argb, 1.0f, 0);
        d->BeginScene();
        d->SetRenderState(D3DRS_LIGHTING, 0);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, device->SmoothLines ? 1 : 0);
        SetTransform(d, D3DTS_WORLD, view != nullptr ? view->WorldMatrix : nullptr);
        SetTransform(d, D3DTS_VIEW, view != nullptr ? view->ViewMatrix : nullptr);
        SetTransform(d, D3DTS_PROJECTION, view != nullptr ? view->ProjectionMatrix : nullptr);
        device->InFrame = true;
        return LINOVA_RESULT_OK;
    });
}

linova_result linova_device_end_frame(linova_device *handle) {
    DeviceEntry *device = Live(handle);
    if (device == nullptr) return LINOVA_RESULT_INVALID_ARGUMENT;
    if (!device->InFrame) return Fail(LINOVA_RESULT_OUT_OF_ORDER, "no frame is begun: begin one first");
    device->InFrame = false;
    return Guarded([&] { return device->Device->EndScene(), LINOVA_RESULT_OK; });
}

linova_result linova_device_read_pixels(linova_device *handle, uint8_t *rgba, size_t size) {
    DeviceEntry *device = Live(handle);
    if (device == nullptr) return LINOVA_RESULT_INVALID_ARGUMENT;
    if (rgba == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no buffer");
    const size_t need = static_cast<size_t>(device->Device->Width()) * device->Device->Height() * 4;
    if (size < need)
        return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "the buffer holds " + std::to_string(size) + " bytes; the frame needs " +
                                                        std::to_string(need));
    return Guarded([&] {
        std::vector<uint8_t> frame;
        device->Device->ReadPixels(frame);
        std::memcpy(rgba, frame.data(), need);
        return LINOVA_RESULT_OK;
    });
}

uint32_t linova_device_samples(const linova_device *handle) {
    DeviceEntry *device = Live(handle);
    return device != nullptr ? device->Device->Samples() : 0;
}

linova_result linova_device_free(linova_device *handle) {
    if (handle == nullptr) return LINOVA_RESULT_OK;
    DeviceEntry *device = Live(handle);
    if (device == nullptr) return LINOVA_RESULT_INVALID_ARGUMENT;
    if (OtherReferences(device->Device) > 0)
        return Fail(LINOVA_RESULT_IN_USE, "a plug-in still holds the device: unload it before freeing the device");
    device->Device->Release();
    {
        std::lock_guard<std::mutex> hold(DevicesLock);
        device->Device = nullptr;
        device->Generation = device->Generation % GenerationMask + 1; // the handle just freed names nothing now
    }
    --DevicesAlive;
    DropContext();
    return LINOVA_RESULT_OK;
}

const char *linova_last_error(void) { return LastError.c_str(); }

} // extern "C"
