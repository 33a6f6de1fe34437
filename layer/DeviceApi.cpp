// The C API of linova/Device.h over GLContext and GLDevice: errors become result values and a
// per-thread message; no exception leaves a function.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <linova/Device.h>

#include "GLContext.h"
#include "GLDevice.h"

struct linova_device {
    layer::GLDevice *Device = nullptr;
    bool SmoothLines = true;
};

namespace {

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

linova_result CreateDevice(uint32_t width, uint32_t height, uint32_t samples, linova_device **out) {
    if (Context == nullptr) Context = new layer::GLContext();
    if (!Context->Ok()) {
        const std::string why = Context->Error();
        DropContext();
        return Fail(LINOVA_RESULT_NO_OPENGL, why);
    }
    auto *device = new linova_device();
    std::string error;
    const auto multiSample = static_cast<D3DMULTISAMPLE_TYPE>(samples > 1 ? samples : 0);
    device->Device = layer::GLDevice::Create(width, height, error, multiSample);
    if (device->Device == nullptr) {
        delete device;
        DropContext();
        return Fail(LINOVA_RESULT_NO_TARGET, error);
    }
    ++DevicesAlive;
    *out = device;
    return LINOVA_RESULT_OK;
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

IDirect3DDevice9 *linova_device_d3d9(linova_device *device) {
    return device != nullptr ? device->Device : nullptr;
}

linova_result linova_device_set_smooth_lines(linova_device *device, int on) {
    if (device == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no device");
    device->SmoothLines = on != 0;
    return LINOVA_RESULT_OK;
}

linova_result linova_device_begin_frame(linova_device *device, uint32_t clear_argb, const HostView *view) {
    if (device == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no device");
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
        return LINOVA_RESULT_OK;
    });
}

linova_result linova_device_end_frame(linova_device *device) {
    if (device == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no device");
    return Guarded([&] { return device->Device->EndScene(), LINOVA_RESULT_OK; });
}

linova_result linova_device_read_pixels(linova_device *device, uint8_t *rgba, size_t size) {
    if (device == nullptr || rgba == nullptr) return Fail(LINOVA_RESULT_INVALID_ARGUMENT, "no device or no buffer");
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

uint32_t linova_device_samples(const linova_device *device) {
    return device != nullptr ? device->Device->Samples() : 0;
}

linova_result linova_device_free(linova_device *device) {
    if (device == nullptr) return LINOVA_RESULT_OK;
    if (OtherReferences(device->Device) > 0)
        return Fail(LINOVA_RESULT_IN_USE, "a plug-in still holds the device: unload it before freeing the device");
    device->Device->Release();
    delete device;
    --DevicesAlive;
    DropContext();
    return LINOVA_RESULT_OK;
}

const char *linova_last_error(void) { return LastError.c_str(); }

} // extern "C"
