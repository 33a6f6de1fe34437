#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::chrome {

namespace {

constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// Frame pixels (y down) to clip space.
D3DMATRIX PixelProjection(unsigned width, unsigned height) {
    D3DMATRIX m{};
    m._11 = 2.0f / static_cast<float>(width);
    m._22 = -2.0f / static_cast<float>(height);
    m._33 = 1;
    m._41 = -1;
    m._42 = 1;
    m._44 = 1;
    return m;
}

// The code point at `i` of UTF-8 text, advancing `i`; malformed bytes read as U+FFFD.
uint32_t NextCodePoint(const std::string &s, size_t &i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i++);
    if (c < 0x80) return c;
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > s.size()) return 0xFFFD;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (byte(i++) & 0x3F);
    }
    return cp;
}

} // namespace

std::u16string ToUtf16(const std::string &utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x110000 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

Painter::~Painter() { Detach(); }

void Painter::Detach() {
    for (auto &[key, font] : Fonts)
        if (font != nullptr) font->Release();
    Fonts.clear();
    Labels.clear();
    if (Buffer != nullptr) Buffer->Release();
    Buffer = nullptr;
    BufferVertices = 0;
    Device = nullptr;
}

void Painter::Attach(IDirect3DDevice9 *device, unsigned width, unsigned height, const std::string &face) {
    Device = device;
    Width = width, Height = height;
    Face = face;
}

ID3DXFont *Painter::Font(int pixels, Weight weight) {
    const auto key = std::make_pair(pixels, static_cast<int>(weight));
    auto it = Fonts.find(key);
    if (it != Fonts.end()) return it->second;
    ID3DXFont *font = nullptr;
    if (Device != nullptr)
        D3DXCreateFontA(Device, pixels, 0, weight == Weight::Bold ? 700 : 400, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                        Face.c_str(), &font);
    Fonts[key] = font;
    return font;
}

void Painter::Begin() {
    if (Device == nullptr) return;
    const D3DMATRIX identity = Identity(), projection = PixelProjection(Width, Height);
    Device->SetTransform(D3DTS_WORLD, &identity);
    Device->SetTransform(D3DTS_VIEW, &identity);
    Device->SetTransform(D3DTS_PROJECTION, &projection);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->SetRenderState(D3DRS_STENCILENABLE, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    Device->SetFVF(VertexFormat);
}

void Painter::Finish(const D3DMATRIX &world, const D3DMATRIX &view, const D3DMATRIX &projection) {
    Flush();
    for (Label &l : Labels)
        l.Font->DrawTextW(nullptr, reinterpret_cast<LPCWSTR>(l.Text.c_str()), static_cast<INT>(l.Text.size()), &l.Box, l.Format, l.Color);
    Labels.clear();
    if (Device == nullptr) return;
    Device->SetTransform(D3DTS_WORLD, &world);
    Device->SetTransform(D3DTS_VIEW, &view);
    Device->SetTransform(D3DTS_PROJECTION, &projection);
}

void Painter::Fill(double left, double top, double right, double bottom, uint32_t argb) {
    if (!(right > left) || !(bottom > top) || (argb >> 24) == 0) return;
    // Pixel centres lie on whole coordinates: pixel k covers k - 0.5 to k + 0.5.
    const float l = static_cast<float>(left - 0.5), t = static_cast<float>(top - 0.5);
    const float r = static_cast<float>(right - 0.5), b = static_cast<float>(bottom - 0.5);
    const Vertex quad[6] = {{l, t, 0.5f, argb}, {r, t, 0.5f, argb}, {l, b, 0.5f, argb},
                            {r, t, 0.5f, argb}, {r, b, 0.5f, argb}, {l, b, 0.5f, argb}};
    Queue.insert(Queue.end(), quad, quad + 6);
}

void Painter::Triangle(const double (&x)[3], const double (&y)[3], const uint32_t (&argb)[3]) {
    if ((argb[0] | argb[1] | argb[2]) >> 24 == 0) return;
    for (int k = 0; k < 3; ++k)
        Queue.push_back({static_cast<float>(x[k]), static_cast<float>(y[k]), 0.5f, argb[k]});
}

void Painter::Polygon(const std::vector<double> &xy, uint32_t argb) {
    if (xy.size() < 6 || (argb >> 24) == 0) return;
    auto at = [&](size_t i) { return Vertex{static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]), 0.5f, argb}; };
    for (size_t i = 1; i + 1 < xy.size() / 2; ++i) {
        const Vertex fan[3] = {at(0), at(i), at(i + 1)};
        Queue.insert(Queue.end(), fan, fan + 3);
    }
}

void Painter::Flush() {
    if (Queue.empty() || Device == nullptr) return;
    if (Queue.size() > BufferVertices) {
        if (Buffer != nullptr) Buffer->Release();
        Buffer = nullptr;
        BufferVertices = std::max<size_t>(Queue.size(), 1024);
        if (Device->CreateVertexBuffer(static_cast<UINT>(BufferVertices * sizeof(Vertex)), 0, VertexFormat,
                                       D3DPOOL_MANAGED, &Buffer, nullptr) < 0)
            Buffer = nullptr, BufferVertices = 0;
    }
    void *data = nullptr;
    if (Buffer != nullptr && Buffer->Lock(0, static_cast<UINT>(Queue.size() * sizeof(Vertex)), &data, 0) >= 0) {
        std::memcpy(data, Queue.data(), Queue.size() * sizeof(Vertex));
        Buffer->Unlock();
        Device->SetFVF(VertexFormat);
        Device->SetStreamSource(0, Buffer, 0, sizeof(Vertex));
        Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(Queue.size() / 3));
    }
    Queue.clear();
}

void Painter::Text(const std::string &utf8, int pixels, Weight weight, double left, double top, double right,
                   double bottom, uint32_t format, uint32_t argb) {
    if (utf8.empty() || (argb >> 24) == 0) return;
    ID3DXFont *font = Font(pixels, weight);
    if (font == nullptr) return;
    RECT box{static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(top)),
             static_cast<LONG>(std::lround(right)), static_cast<LONG>(std::lround(bottom))};
    Labels.push_back({font, ToUtf16(utf8), box, format | DT_NOCLIP | DT_SINGLELINE, argb});
}

double Painter::Measure(const std::string &utf8, int pixels, Weight weight) {
    ID3DXFont *font = Font(pixels, weight);
    if (font == nullptr || utf8.empty()) return 0;
    const std::u16string text = ToUtf16(utf8);
    RECT box{0, 0, 0, 0};
    font->DrawTextW(nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<INT>(text.size()), &box, DT_CALCRECT | DT_SINGLELINE, 0);
    return box.right - box.left;
}

} // namespace host::chrome
