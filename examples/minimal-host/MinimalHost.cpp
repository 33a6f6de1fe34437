// A complete host of both plug-ins, written against the public headers (include/linova/)
// and docs/hosting.md alone: loads LINOVA and ORBITA, makes a chart with one line from a
// point file, reveals the line over one second and writes the frame at 0.5 s as a PNG. The
// device is the project's OpenGL one; on Windows it is the host's own IDirect3DDevice9.
//   minimal_host LINOVA.so ORBITA.so POINTFILE OUT.png
#include <dlfcn.h>
#include <png.h>
#include <stdlib.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The protocol's short names (HostView, ccCreateChart, EncodeMoveChart), which a host asks for.
#define LINOVA_SHORT_NAMES
#include <linova/CameraCommands.h> // includes linova/HostAbi.h
#include <linova/ChartCommands.h>

#include "GLContext.h" // the project's OpenGL device, in place of a Direct3D 9 one
#include "GLDevice.h"

namespace {

// [load]
struct Plugin {
    void *Library = nullptr;
    PluginCreateFn Create = nullptr;
    PluginEvalFn Eval = nullptr;
    PluginGoFn Go = nullptr;
    PluginRenderFn Render = nullptr;
    PluginCloseFn Close = nullptr;
    PluginLastErrorFn LastError = nullptr; // optional
};

template <typename Export> void Resolve(void *library, const char *name, Export &to) {
    to = reinterpret_cast<Export>(dlsym(library, name));
}

bool Load(Plugin &p, const char *path) {
    p.Library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (p.Library == nullptr) return std::fprintf(stderr, "%s\n", dlerror()), false;
    Resolve(p.Library, "Create", p.Create), Resolve(p.Library, "Eval", p.Eval), Resolve(p.Library, "Go", p.Go);
    Resolve(p.Library, "Render", p.Render), Resolve(p.Library, "Close", p.Close);
    Resolve(p.Library, "LastError", p.LastError);
    return p.Create && p.Eval && p.Go && p.Render && p.Close;
}
// [load]
// [allocator]
// What the plug-ins hold. After Close each still holds its message buffer, which it gives back
// through this table while its library is unloaded: the table stays callable until then.
long LiveBlocks = 0;

void *HOSTABI_CALL Allocate(size_t size) { return ++LiveBlocks, malloc(size ? size : 1); }
void *HOSTABI_CALL AllocateZeroed(size_t size) { return ++LiveBlocks, calloc(1, size ? size : 1); }
intptr_t HOSTABI_CALL Release(void *block) {
    if (block != nullptr) --LiveBlocks, free(block);
    return 0;
}
intptr_t HOSTABI_CALL ReleaseSized(void *block, size_t) { return Release(block); }
void *HOSTABI_CALL Resize(void **block, size_t size) { // not used by these plug-ins
    void *moved = realloc(*block, size ? size : 1);
    if (moved != nullptr) LiveBlocks += *block == nullptr, *block = moved;
    return moved;
}
size_t HOSTABI_CALL BlockSize(void *) { return 0; }
void HOSTABI_CALL HeapStatus(HostHeapStatus *out) { std::memset(out, 0, sizeof *out); }
const HostAllocatorTable Allocator = {0, Allocate, Release, ReleaseSized, AllocateZeroed, Resize, BlockSize,
                                      nullptr, nullptr, nullptr, HeapStatus, HeapStatus}; // no thread or relocation hooks
// [allocator]
// [messages]
struct Host {
    HostView View{};      // the camera writes it, the chart reads it
    std::string BasePath; // where LoadLine finds point files
    std::vector<std::pair<int32_t, int32_t>> DrawList; // (plug-in id, slot), in announce order
};

void HOSTABI_CALL OnMessage(uintptr_t userData, const uint8_t *message, void *replyArea) {
    Host &host = *reinterpret_cast<Host *>(userData);
    HostReply *reply = static_cast<HostReply *>(replyArea);
    switch (BlockGetU16(message + HostMsgCodeAt)) {
    case HostMsgAddSlot:
    case HostMsgRemoveSlot: {
        const std::pair<int32_t, int32_t> slot{static_cast<int32_t>(BlockGetU32(message + HostMsgPluginIdAt)),
                                               static_cast<int32_t>(BlockGetU32(message + HostMsgSlotAt))};
        auto &list = host.DrawList;
        if (BlockGetU16(message) == HostMsgAddSlot) list.push_back(slot);
        else for (auto it = list.begin(); it != list.end();) it = *it == slot ? list.erase(it) : it + 1;
        break;
    }
    case HostMsgGetBasePath:
        reply->Address = host.BasePath.data();
        reply->Count = static_cast<int32_t>(host.BasePath.size());
        break;
    case HostMsgGetView: reply->Address = &host.View; break;
    default: break; // HostMsgAttach needs no answer
    }
}
// [messages]
// [eval]
// Sends one block; gives the handle of a reply (CreateChart, CreateLine), else 0.
uint32_t Send(const Plugin &p, const uint8_t *block, uint32_t length) {
    EvalResult result{nullptr, 0};
    p.Eval(block, static_cast<int32_t>(length) - 1, &result);
    const uint32_t handle = DecodeHandleReply(result.Data, result.Count);
    Release(result.Data); // the reply is the host's, from the host's allocator
    if (p.LastError != nullptr && *p.LastError()) std::fprintf(stderr, "plug-in: %s\n", p.LastError());
    return handle;
}
// [eval]
// [draw]
void DrawFrame(IDirect3DDevice9 *device, const Host &host, const Plugin &chart, const Plugin &camera) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF101010, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, 0);         // vertices carry colours, no normals
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); // chart layers share one plane
    // World from the host; view and projection of camera slot 0, as its Go left them.
    const std::pair<D3DTRANSFORMSTATETYPE, const float *> transforms[] = {
        {D3DTS_WORLD, host.View.WorldMatrix}, {D3DTS_VIEW, host.View.ViewMatrix}, {D3DTS_PROJECTION, host.View.ProjectionMatrix}};
    for (const auto &[state, matrix] : transforms) {
        D3DMATRIX m;
        std::memcpy(&m, matrix, sizeof m);
        device->SetTransform(state, &m);
    }
    for (const auto &[id, slot] : host.DrawList) (id == 1 ? chart : camera).Render(slot);
    device->EndScene();
}
// [draw]
} // namespace

int main(int argc, char **argv) {
    if (argc != 5) return std::fprintf(stderr, "usage: %s LINOVA ORBITA POINTFILE OUT.png\n", argv[0]), 2;
    const unsigned width = 320, height = 240;
    layer::GLContext context;
    std::string error;
    layer::GLDevice *device = context.Ok() ? layer::GLDevice::Create(width, height, error) : nullptr;
    if (device == nullptr) return std::fprintf(stderr, "no device: %s%s\n", context.Error().c_str(), error.c_str()), 1;

    // [create]
    Host host;
    for (int i = 0; i < 16; i += 5) host.View.WorldMatrix[i] = 1.0f; // identity
    host.View.HostDevice = device;
    char *folder = realpath(argv[3], nullptr); // the point file's folder is the base path
    host.BasePath = folder != nullptr ? std::string(folder, std::strrchr(folder, '/') + 1) : "./";
    free(folder);
    const char *file = std::strrchr(argv[3], '/') != nullptr ? std::strrchr(argv[3], '/') + 1 : argv[3];

    Plugin chart, camera;
    if (!Load(chart, argv[1]) || !Load(camera, argv[2])) return std::fprintf(stderr, "cannot load\n"), 1;
    const HostLink link{OnMessage, reinterpret_cast<uintptr_t>(&host)};
    camera.Create(2, &link, device, &Allocator, 0);
    chart.Create(1, &link, device, &Allocator, 0);
    // [create]
    // [commands]
    uint8_t b[256];
    const float eye[3] = {0, 0, -1}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    Send(camera, b, EncodeMoveCamera(b, 0, eye, direction, up, 1.5707964f, 4.0f / 3, ekLinear, 0));
    const uint32_t c = Send(chart, b, EncodeCreateChart(b));
    Send(chart, b, EncodeSetChartStyle(b, c, 0, 0xFF203040)); // no axes, a dark blue plot
    Send(chart, b, EncodeSetChartRange(b, c, 0, ekLinear, -1, -1, 1, 1));
    const uint32_t line = Send(chart, b, EncodeHandleOnly(b, ccCreateLine, c));
    Send(chart, b, EncodeLoadLine(b, sizeof b, line, file));
    Send(chart, b, EncodeSetLineClip(b, line, 0, 0, 0, 1, 0, ekLinear)); // nothing of it shows yet
    Send(chart, b, EncodeShow(b, ccShowLine, line, 1));
    Send(chart, b, EncodeShow(b, ccShowChart, c, 1));
    Send(chart, b, EncodeSetLineClip(b, line, 0, 0, 1, 1, 1000, ekLinear)); // reveal it in 1 s
    // [commands]
    // [frames]
    std::vector<uint8_t> rgba;
    for (uint32_t time = 0; time <= 500; time += 100) { // the host's clock, in milliseconds here
        uint8_t done = 0;
        camera.Go(time, &done);
        chart.Go(time, &done);
        device->BeginFrame();
        DrawFrame(device, host, chart, camera);
    }
    device->ReadPixels(rgba);
    // [frames]
    // [close]
    chart.Close();
    camera.Close();
    std::printf("live blocks after Close: %ld\n", LiveBlocks); // the two message buffers
    dlclose(chart.Library);
    dlclose(camera.Library); // each releases its buffer through Allocator here
    std::printf("live blocks after unload: %ld\n", LiveBlocks);
    // [close]
    device->Release();
    png_image png{};
    png.version = PNG_IMAGE_VERSION, png.width = width, png.height = height, png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, argv[4], 0, rgba.data(), 0, nullptr)) return std::fprintf(stderr, "no %s\n", argv[4]), 1;
    if (LiveBlocks != 0) return std::fprintf(stderr, "the plug-ins left %ld blocks\n", LiveBlocks), 1;
    return std::printf("wrote %s\n", argv[4]), 0;
}
