// A Windows host for tests: plays a scene script with the plug-in DLLs on a real
// Direct3D 9 device (windowed, hidden window, D24S8 depth-stencil) and writes one frame
// as a 32-bit BMP. The host side is the same as stage's (host::Stage); only the device
// and the read-back are Windows'.
//   WinHost SCENE TIME OUT.bmp [LINOVA.dll ORBITA.dll]
#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Scene.h"
#include "Stage.h"

namespace {

// The headers and the pixels go out in one run. Rows of 32-bit pixels already end on the four-byte
// boundary that BMP requires, so no padding is added. `bgra` must hold w * h * 4 bytes with the
// top row first, as ReadBack fills it. A failed open needs no check of its own, because the stream
// then tests false at the end.
bool WriteBmp(const std::string &path, const std::vector<uint8_t> &bgra, unsigned w, unsigned h) {
    std::ofstream out(path, std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = static_cast<LONG>(w);
    info.biHeight = -static_cast<LONG>(h); // top row first
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    // Stored low byte first, this becomes the letters "BM" that open a bitmap file.
    file.bfType = 0x4D42;
    // The pixels start right after both headers, at 14 + 40 = 54. A 640 x 480 frame gives a file
    // size of 54 + 1228800 = 1228854.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + bgra.size());
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info), sizeof info);
    out.write(reinterpret_cast<const char *>(bgra.data()), static_cast<std::streamsize>(bgra.size()));
    return static_cast<bool>(out);
}

// Copies render target 0 into tightly packed rows. `w` and `h` must equal the target's size,
// because GetRenderTargetData needs matching surfaces. GetRenderTarget adds a reference, so each
// path after it has to release `target`.
bool ReadBack(IDirect3DDevice9 *device, unsigned w, unsigned h, std::vector<uint8_t> &bgra) {
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target))) return false;
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    // GetRenderTargetData fails on a multisampled source.
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE) { // resolve into a plain target first
        IDirect3DSurface9 *resolved = nullptr;
        if (FAILED(device->CreateRenderTarget(w, h, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr)) ||
            FAILED(device->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE))) {
            if (resolved != nullptr) resolved->Release();
            target->Release();
            return false;
        }
        // From here `target` owns whichever surface is read, so the single release at the end fits
        // both cases.
        target->Release();
        target = resolved;
    }
    // GetRenderTargetData only writes to a system memory surface. If the creation fails, the copy
    // is skipped and `copy` stays null.
    bool ok = SUCCEEDED(device->CreateOffscreenPlainSurface(w, h, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
              SUCCEEDED(device->GetRenderTargetData(target, copy));
    D3DLOCKED_RECT locked;
    if (ok && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        bgra.resize(static_cast<size_t>(w) * h * 4);
        for (unsigned y = 0; y < h; ++y) {
            // The locked rows may be wider than w * 4 bytes, so source rows step by Pitch while
            // the output stays packed.
            std::memcpy(&bgra[static_cast<size_t>(y) * w * 4], static_cast<const uint8_t *>(locked.pBits) + y * locked.Pitch, w * 4);
            // The X byte of this format is undefined, so alpha is set to opaque. With w = 640,
            // pixel x = 2, y = 1 has its alpha at (640 + 2) * 4 + 3 = 2571.
            if (desc.Format == D3DFMT_X8R8G8B8)
                for (unsigned x = 0; x < w; ++x) bgra[(static_cast<size_t>(y) * w + x) * 4 + 3] = 0xFF;
        }
        copy->UnlockRect();
    } else {
        ok = false;
    }
    if (copy != nullptr) copy->Release();
    target->Release();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    // The two DLL names come together or not at all. Exit code 2 means bad arguments or scene, 1 a
    // failure while running.
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: WinHost SCENE TIME OUT.bmp [LINOVA.dll ORBITA.dll]\n");
        return 2;
    }
    const host::Scene scene = host::LoadScene(argv[1]);
    if (!scene.Ok()) {
        std::fprintf(stderr, "%s", scene.ErrorText().c_str());
        return 2;
    }
    uint32_t at = 0;
    std::string why;
    if (!host::ParseTime(argv[2], at, why)) {
        std::fprintf(stderr, "WinHost: %s\n", why.c_str());
        return 2;
    }
    const std::string chartDll = argc == 6 ? argv[4] : "LINOVA.dll", cameraDll = argc == 6 ? argv[5] : "ORBITA.dll";

    WNDCLASSA cls{};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "WinHost";
    RegisterClassA(&cls);
    // The window lacks WS_VISIBLE and is not shown here. Its size includes the frame, so the back
    // buffer gets its size from `pp` instead.
    HWND window = CreateWindowA("WinHost", "WinHost", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(scene.Width),
                                static_cast<int>(scene.Height), nullptr, nullptr, cls.hInstance, nullptr);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (d3d == nullptr) {
        std::fprintf(stderr, "WinHost: no Direct3D 9\n");
        return 1;
    }
    // [device]
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    // Direct3D 9 allows a multisampled back buffer only with this swap effect.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferWidth = scene.Width;
    pp.BackBufferHeight = scene.Height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.hDeviceWindow = window;
    // The scene's multisampling (stage's default when it sets none), where the adapter has it.
    const auto samples = static_cast<D3DMULTISAMPLE_TYPE>(scene.Samples != 0 ? scene.Samples : host::DefaultSamples);
    // Colour and depth buffers must share one sample type, so both are checked. If either check
    // fails, or the count is 1, `pp` keeps its zeroed value, which means no multisampling.
    if (samples > D3DMULTISAMPLE_NONMASKABLE &&
        SUCCEEDED(d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.BackBufferFormat, TRUE, samples, nullptr)) &&
        SUCCEEDED(d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.AutoDepthStencilFormat, TRUE, samples, nullptr)))
        pp.MultiSampleType = samples;
    IDirect3DDevice9 *device = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                 &device))) {
        std::fprintf(stderr, "WinHost: no Direct3D 9 device\n");
        return 1;
    }
    // [device]
    int status = 0;
    {
        // The enclosing block destroys the stage before the device it was started with is
        // released.
        host::Stage stage;
        std::string error;
        if (!stage.Start(scene, device, chartDll, cameraDll, error)) {
            std::fprintf(stderr, "WinHost: %s\n", error.c_str());
            return 1;
        }
        // `at` is in milliseconds: 500 at 30 frames per second gives frame 15. Times past the end
        // are held at the last frame.
        const unsigned frame = std::min(scene.FrameCount() - 1, static_cast<unsigned>(std::lround(at * scene.Fps / 1000.0)));
        std::vector<uint8_t> bgra;
        // Each frame from 0 is advanced in turn, not just the wanted one, so state that builds up
        // over time is the same as in continuous play. Drawing happens once, after the loop.
        for (unsigned k = 0; k <= frame && status == 0; ++k) {
            if (!stage.Advance(scene.FrameTime(k), error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                status = 1;
            }
        }
        stage.Draw();
        if (status == 0 && !(ReadBack(device, scene.Width, scene.Height, bgra) && WriteBmp(argv[3], bgra, scene.Width, scene.Height))) {
            std::fprintf(stderr, "WinHost: cannot read the frame back or write %s\n", argv[3]);
            status = 1;
        }
        // Remaining blocks or unknown releases fail the run even when the image was written.
        const host::HeapReport leaks = stage.Finish();
        std::printf("allocator report: %zu blocks left, %zu unknown releases\n", leaks.LiveBlocks, leaks.BadReleases);
        if (leaks.LiveBlocks != 0 || leaks.BadReleases != 0) status = 1;
    }
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return status;
}
