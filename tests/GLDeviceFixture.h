// A fresh OpenGL device for each test, drawn on llvmpipe and read back pixel by pixel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLContext.h"
#include "GLDevice.h"

namespace gl_testing {

using namespace layer;

struct V {
    float X, Y, Z;
    uint32_t Color;
};

constexpr UINT W = 64, H = 48;

class GLDeviceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        Context = new GLContext();
    }
    static void TearDownTestSuite() {
        delete Context;
        Context = nullptr;
    }
    void SetUp() override { Make(D3DMULTISAMPLE_NONE); }
    // A fresh device (the fixture's is released) with the given multisampling, cleared black.
    void Make(D3DMULTISAMPLE_TYPE samples) {
        ASSERT_TRUE(Context->Ok()) << Context->Error();
        if (Device != nullptr) Device->Release();
        std::string error;
        Device = GLDevice::Create(W, H, error, samples);
        ASSERT_NE(Device, nullptr) << error;
        Device->BeginFrame();
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
        Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        Device->SetRenderState(D3DRS_LIGHTING, 0);
        Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }
    void TearDown() override {
        for (auto *b : Buffers) b->Release();
        if (Device != nullptr) {
            EXPECT_EQ(Device->Release(), 0u);
        }
    }
    // Screen pixel coordinates (Direct3D's: centres on integers) to clip space.
    static V At(float x, float y, uint32_t color) { return {2 * x / W - 1, 1 - 2 * y / H, 0.5f, color}; }
    IDirect3DVertexBuffer9 *Buffer(const std::vector<V> &vertices) {
        IDirect3DVertexBuffer9 *b = nullptr;
        Device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * 16), D3DUSAGE_WRITEONLY, 0x42, D3DPOOL_DEFAULT, &b,
                                   nullptr);
        void *data;
        b->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), vertices.size() * 16);
        b->Unlock();
        Buffers.push_back(b);
        return b;
    }
    void Draw(const std::vector<V> &vertices, D3DPRIMITIVETYPE type, UINT count) {
        Device->SetStreamSource(0, Buffer(vertices), 0, 16);
        Device->DrawPrimitive(type, 0, count);
    }
    void Quad(float x0, float y0, float x1, float y1, uint32_t color) {
        Draw({At(x0, y0, color), At(x1, y0, color), At(x0, y1, color), At(x1, y1, color)}, D3DPT_TRIANGLESTRIP, 2);
    }
    // The chart's recipe: mark a quad in the stencil (it fails EQUAL 1 and increments, so no
    // colour is written); what is drawn next shows only where the stencil is 1.
    void StencilQuad(float x0, float y0, float x1, float y1) {
        Device->SetRenderState(D3DRS_STENCILENABLE, 1);
        Device->SetRenderState(D3DRS_STENCILREF, 1);
        Device->SetRenderState(D3DRS_STENCILMASK, 255);
        Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        for (auto s : {D3DRS_STENCILPASS, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL}) Device->SetRenderState(s, D3DSTENCILOP_INCRSAT);
        Quad(x0, y0, x1, y1, 0xFFFF0000);
        for (auto s : {D3DRS_STENCILPASS, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL}) Device->SetRenderState(s, D3DSTENCILOP_KEEP);
    }
    std::vector<uint8_t> Frame() {
        std::vector<uint8_t> rgba;
        Device->ReadPixels(rgba);
        return rgba;
    }
    static uint32_t Pixel(const std::vector<uint8_t> &f, int x, int y) {
        const uint8_t *p = &f[(static_cast<size_t>(y) * W + x) * 4];
        return 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2]; // as 0xAARRGGBB, alpha forced
    }
    static inline GLContext *Context = nullptr;
    GLDevice *Device = nullptr;
    std::vector<IDirect3DVertexBuffer9 *> Buffers;
};

} // namespace gl_testing
