// GLFont - fonts of the OpenGL backend: D3DXCreateFontA on a GLDevice gives one.
//
// Supports:
//  - face names resolved with fontconfig; a face that is missing falls back to a
//    metric-compatible or default sans face (never a failure);
//  - height as the platform takes it (positive: cell height in pixels, negative: character
//    height), weight and italic;
//  - DrawTextA of zero-terminated or counted 8-bit text (Windows-1252) and DrawTextW of
//    UTF-16 text (any character the face has), one line, with DT_LEFT/DT_CENTER/DT_RIGHT,
//    DT_TOP/DT_VCENTER/DT_BOTTOM, DT_SINGLELINE and DT_NOCLIP (without it, the text is
//    clipped to its rectangle), in the given colour, blended by glyph coverage;
//  - DT_CALCRECT: nothing is drawn; the rectangle's right becomes left plus the line's
//    advance width and its bottom top plus the font's cell height, which is returned.
// Glyphs are rendered once by FreeType into an atlas texture; drawing a label allocates
// nothing once its glyphs are cached. Line breaks and sprites are not supported.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3dx9.h"

namespace layer {

class GLDevice;

// Shared by the fonts of one device: the glyph atlas, the text shader and its vertices.
class GLTextRenderer {
  public:
    explicit GLTextRenderer(GLDevice &device);
    ~GLTextRenderer();
    GLTextRenderer(const GLTextRenderer &) = delete;
    GLTextRenderer &operator=(const GLTextRenderer &) = delete;

    struct Slot {
        int X, Y, Width, Height; // place in the atlas
        bool Ok;
    };
    // Reserves room for a glyph bitmap and uploads it; Ok false when the atlas is full.
    Slot Store(const unsigned char *pixels, int width, int height, int pitch);
    // Draws quads (x0, y0, x1, y1, u0, v0, u1, v1 per glyph, in target pixels).
    void Draw(const std::vector<float> &quads, D3DCOLOR color, const RECT *clip);
    unsigned Generation() const { return AtlasGeneration; } // changes when the atlas is emptied

  private:
    GLDevice &Device;
    unsigned Program = 0, VertexArray = 0, VertexBuffer = 0, Texture = 0;
    int ColorLocation = -1, TargetLocation = -1;
    int CursorX = 0, CursorY = 0, RowHeight = 0;
    unsigned AtlasGeneration = 0;
    std::vector<float> Vertices; // kept, so drawing allocates nothing after warm-up
    size_t BufferBytes = 0;      // capacity of VertexBuffer
};

class GLFont final : public ID3DXFont {
  public:
    GLFont(GLDevice &device, const D3DXFONT_DESCA &desc);
    ~GLFont() override;
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override;
    INT DrawTextA(LPD3DXSPRITE pSprite, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                  D3DCOLOR Color) override;
    INT DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format,
                  D3DCOLOR Color) override;

  private:
    struct Glyph {
        int Left, Top, Width, Height, Advance;
        GLTextRenderer::Slot Slot;
        unsigned Generation;
    };
    const Glyph *Find(uint32_t codepoint);
    int LayOut();
    INT DrawCodepoints(RECT &rect, DWORD Format, D3DCOLOR Color);

    GLDevice &Device;
    ULONG Refs = 1;
    void *Face = nullptr; // FT_Face
    int AscentPixels = 0, DescentPixels = 0;
    std::unordered_map<uint32_t, Glyph> Glyphs;
    std::vector<uint32_t> Codepoints; // the text being drawn, kept between calls
    std::vector<float> Quads;         // kept between calls
};

// The file fontconfig resolves a face name, weight and italic to (for tests and tools).
std::string ResolveFontFile(const char *face, unsigned weight, bool italic);

} // namespace layer
