/*
 * Turns a font description into a font file, renders its glyphs on demand and draws lines of text
 * as textured quads in OpenGL. A text call decodes its string into code points, lays them out from
 * pen position 0 while filling in glyphs the cache lacks, then moves the quads into the caller's
 * rectangle and hands them to the renderer. The atlas texture belongs to the device's renderer and
 * is shared by its fonts; its generation number tells each font when cached places have gone
 * stale. Drawing sets GL state directly and ends by having the device restore its own.
 */
#include "GLFont.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GLDevice.h"
#include "TextCodes.h"

namespace layer {

namespace {

constexpr int AtlasSize = 1024;

// Maps x from 0..Target.x to -1..1, and y likewise: in a viewport 800 wide, x = 400 lands at 0.
const char *TextVertexShader = R"(#version 330 core
layout(location = 0) in vec2 Position; // target pixels, y down
layout(location = 1) in vec2 TexCoord;
uniform vec2 Target;                   // viewport width and height
out vec2 Uv;
void main() {
    // The target keeps the frame's top row at GL row 0, so y needs no turning here.
    gl_Position = vec4(Position.x * 2.0 / Target.x - 1.0, Position.y * 2.0 / Target.y - 1.0, 0.0, 1.0);
    Uv = TexCoord;
}
)";

// Coverage scales alpha alone and leaves the colour unmultiplied, which the source-alpha blend in
// Draw relies on. Atlas is not set from the code, so it keeps GL's default of unit 0, the unit
// Draw binds the texture to.
const char *TextFragmentShader = R"(#version 330 core
in vec2 Uv;
uniform sampler2D Atlas;
uniform vec4 Color;
out vec4 FragColor;
void main() { FragColor = vec4(Color.rgb, Color.a * texture(Atlas, Uv).r); }
)";

// The process's FreeType library and fontconfig configuration, finished at exit (so leak
// checkers see fontconfig's caches released).
struct FontSystem {
    FT_Library Library = nullptr;
    FcConfig *Config = nullptr;
    FontSystem() {
        FT_Init_FreeType(&Library);
        Config = FcInitLoadConfigAndFonts();
    }
    ~FontSystem() {
        if (Library != nullptr) FT_Done_FreeType(Library);
        // This configuration was loaded for us and never made fontconfig's current one, so its
        // reference has to be dropped here, before FcFini ends the library.
        if (Config != nullptr) FcConfigDestroy(Config);
        FcFini();
    }
};

// Built on the first call, so a process that makes no font loads no font configuration.
FontSystem &Fonts() {
    static FontSystem system;
    return system;
}

} // namespace

// Gives an empty string when there is no configuration or no match; GLFont then stays without a
// face.
std::string ResolveFontFile(const char *face, unsigned weight, bool italic) {
    FontSystem &fonts = Fonts();
    if (fonts.Config == nullptr) return {};
    FcPattern *pattern = FcPatternCreate();
    if (face != nullptr && face[0] != '\0') FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face));
    else FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    // Weight 0 means no preference and becomes regular, 400. The scale is OpenType's, so it is
    // converted for fontconfig: 700 becomes its bold, 200.
    const int openTypeWeight = weight == 0 ? 400 : static_cast<int>(std::min(weight, 1000u));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(openTypeWeight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions done first: the configuration's aliases and rules,
    // then defaults for whatever is still unset.
    FcConfigSubstitute(fonts.Config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(fonts.Config, pattern, &result);
    std::string file;
    FcChar8 *path = nullptr;
    // The path points into the match, so it is copied before the match is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char *>(path);
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// ---- text renderer ----

GLTextRenderer::GLTextRenderer(GLDevice &device) : Device(device) {
    std::string error;
    Program = LinkProgram(TextVertexShader, TextFragmentShader, error);
    ColorLocation = glGetUniformLocation(Program, "Color");
    TargetLocation = glGetUniformLocation(Program, "Target");
    glGenVertexArrays(1, &VertexArray);
    glGenBuffers(1, &VertexBuffer);
    glGenTextures(1, &Texture);
    glBindTexture(GL_TEXTURE_2D, Texture);
    std::vector<unsigned char> empty(static_cast<size_t>(AtlasSize) * AtlasSize, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, AtlasSize, AtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, empty.data());
    // Quads sit on whole pixels at one texel a pixel, so nearest sampling copies the rendered
    // coverage unblurred.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Vertices.reserve(6 * 4 * 64);
}

GLTextRenderer::~GLTextRenderer() {
    glDeleteTextures(1, &Texture);
    glDeleteBuffers(1, &VertexBuffer);
    glDeleteVertexArrays(1, &VertexArray);
    glDeleteProgram(Program);
}

// Fills the atlas in rows, left to right, each row as tall as its tallest glyph, with one texel
// between neighbours. At CursorX 1000 a glyph 30 wide would need 1031 texels, so it opens a new
// row below the current one.
GLTextRenderer::Slot GLTextRenderer::Store(const unsigned char *pixels, int width, int height, int pitch) {
    // A blank glyph such as a space takes no room but still counts as stored.
    if (width <= 0 || height <= 0) return {0, 0, 0, 0, true};
    // Refused before the cursor moves, as starting the atlas over would not make such a glyph fit.
    if (width + 1 > AtlasSize || height + 1 > AtlasSize) return {0, 0, 0, 0, false};
    if (CursorX + width + 1 > AtlasSize) {
        CursorX = 0;
        CursorY += RowHeight + 1;
        RowHeight = 0;
    }
    if (CursorY + height + 1 > AtlasSize) {
        // Full: start over; fonts notice the new generation and render their glyphs again.
        CursorX = CursorY = RowHeight = 0;
        ++AtlasGeneration;
    }
    const Slot slot{CursorX, CursorY, width, height, true};
    glBindTexture(GL_TEXTURE_2D, Texture);
    // Glyph rows can be any number of bytes wide; GL's default alignment of 4 would read a tightly
    // packed 5-byte row as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length counts pixels, which equal bytes in this one-channel format. It goes back to 0
    // afterwards so later uploads are read as tightly packed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, CursorX, CursorY, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    CursorX += width + 1;
    RowHeight = std::max(RowHeight, height);
    return slot;
}

void GLTextRenderer::Draw(const std::vector<float> &quads, D3DCOLOR color, const RECT *clip) {
    if (quads.empty() || Program == 0) return;
    const D3DVIEWPORT9 &vp = Device.CurrentViewport();
    Vertices.clear();
    const float texel = 1.0f / AtlasSize;
    for (size_t q = 0; q + 8 <= quads.size(); q += 8) {
        // The shader measures from the viewport's corner, while quads come in target pixels.
        const float x0 = quads[q] - static_cast<float>(vp.X), y0 = quads[q + 1] - static_cast<float>(vp.Y);
        const float x1 = quads[q + 2] - static_cast<float>(vp.X), y1 = quads[q + 3] - static_cast<float>(vp.Y);
        const float u0 = quads[q + 4] * texel, v0 = quads[q + 5] * texel, u1 = quads[q + 6] * texel, v1 = quads[q + 7] * texel;
        const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                     {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        for (const auto &c : corners) Vertices.insert(Vertices.end(), c, c + 4);
    }
    glUseProgram(Program);
    glBindVertexArray(VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
    const size_t bytes = Vertices.size() * sizeof(float);
    if (bytes > BufferBytes) {
        // Growing at least twofold keeps reallocations rare: with 4000 bytes held, a need for 4100
        // allocates 8000.
        BufferBytes = std::max(bytes, BufferBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(BufferBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), Vertices.data());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void *>(8));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glUniform2f(TargetLocation, static_cast<float>(vp.Width), static_cast<float>(vp.Height));
    // D3DCOLOR is ARGB from the top byte down: 0x80FF0000 gives red 1.0 and alpha about 0.5.
    glUniform4f(ColorLocation, ((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                ((color >> 24) & 0xFF) / 255.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that the target's alpha composes "over": 0.5 drawn on 0.5 gives
    // 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clip != nullptr) {
        glEnable(GL_SCISSOR_TEST);
        // An inverted rectangle becomes an empty one and shows nothing; glScissor rejects negative
        // sizes.
        const LONG w = std::max<LONG>(0, clip->right - clip->left), h = std::max<LONG>(0, clip->bottom - clip->top);
        glScissor(clip->left, clip->top, w, h);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(Vertices.size() / 4));
    Device.RestoreState();
}

// ---- fonts ----

GLFont::GLFont(GLDevice &device, const D3DXFONT_DESCA &desc) : Device(device) {
    Device.AddRef(); // a font keeps its device, as D3DX fonts do
    const std::string file = ResolveFontFile(desc.FaceName, desc.Weight, desc.Italic != 0);
    FT_Face face = nullptr;
    // Without a face the font is still a valid object: its text calls return 0 and draw nothing.
    if (file.empty() || FT_New_Face(Fonts().Library, file.c_str(), 0, &face) != 0) return;
    Face = face;
    // Positive heights are cell heights (ascent + descent), negative ones character heights.
    int pixels = desc.Height;
    // Scales cell height to em size; the descender is negative, so subtracting adds it. With 2048
    // units an em, ascender 1854 and descender -434, a height of 20 gives 20 * 2048 / 2288,
    // rounded to 18.
    if (pixels > 0 && face->units_per_EM > 0 && face->ascender - face->descender > 0)
        pixels = static_cast<int>(std::lround(static_cast<double>(desc.Height) * face->units_per_EM /
                                              (face->ascender - face->descender)));
    else if (pixels < 0)
        pixels = -pixels;
    if (pixels == 0) pixels = 12;
    pixels = std::min(pixels, 1000);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    // Metrics are in 1/64 pixel and round up, so the cell holds the whole glyph height: 912 (14.25
    // pixels) gives 15. The descender is negated first, so it rounds away from the baseline too.
    AscentPixels = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    DescentPixels = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    Quads.reserve(8 * 32);
}

GLFont::~GLFont() {
    if (Face != nullptr) FT_Done_Face(static_cast<FT_Face>(Face));
    Device.Release();
}

ULONG GLFont::Release() {
    if (Refs == 0) return 0;
    // Kept in a local because Refs is gone once the object deletes itself.
    const ULONG left = --Refs;
    if (left == 0) delete this;
    return left;
}

// The pointer leads into Glyphs and holds until a later call replaces the entry or clears the map,
// so LayOut finishes with each glyph before asking for the next. A character the face lacks
// normally gives the face's missing-glyph shape; null means FreeType failed.
const GLFont::Glyph *GLFont::Find(uint32_t codepoint) {
    GLTextRenderer &text = Device.Text();
    auto it = Glyphs.find(codepoint);
    if (it != Glyphs.end() && it->second.Generation == text.Generation()) return &it->second;
    auto face = static_cast<FT_Face>(Face);
    if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot g = face->glyph;
    Glyph glyph{g->bitmap_left, g->bitmap_top, static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows),
                static_cast<int>((g->advance.x + 32) >> 6), {}, 0};
    // Store may start the atlas over, which makes this font's other cached places stale. They are
    // cleared before the new glyph is inserted, and its generation is read after Store so that it
    // matches the place just given.
    const unsigned before = text.Generation();
    glyph.Slot = text.Store(g->bitmap.buffer, glyph.Width, glyph.Height, g->bitmap.pitch);
    if (text.Generation() != before) Glyphs.clear(); // the atlas started over
    glyph.Generation = text.Generation();
    return &(Glyphs[codepoint] = glyph);
}

INT GLFont::DrawTextA(LPD3DXSPRITE, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) {
    if (pString == nullptr || pRect == nullptr || Face == nullptr) return 0;
    DecodeCp1252(pString, Count, Codepoints);
    return DrawCodepoints(*pRect, Format, Color);
}

INT GLFont::DrawTextW(LPD3DXSPRITE, LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) {
    if (pString == nullptr || pRect == nullptr || Face == nullptr) return 0;
    DecodeUtf16(pString, Count, Codepoints);
    return DrawCodepoints(*pRect, Format, Color);
}

// Lays the line out from pen position 0 into Quads; gives its advance width.
int GLFont::LayOut() {
    Quads.clear();
    int pen = 0;
    for (const uint32_t c : Codepoints) {
        // Line breaks are dropped, so the text around them joins into one line.
        if (c == '\r' || c == '\n') continue;
        const Glyph *g = Find(c);
        if (g == nullptr) continue;
        // A blank glyph, or one too large for the atlas, adds no quad but still moves the pen.
        if (g->Slot.Ok && g->Width > 0 && g->Height > 0) {
            // Top is the bitmap's height above the baseline, which lies AscentPixels below the
            // line's top: ascent 15 and Top 11 put the quad at y = 4.
            const float x0 = static_cast<float>(pen + g->Left), y0 = static_cast<float>(AscentPixels - g->Top);
            Quads.insert(Quads.end(), {x0, y0, x0 + g->Width, y0 + g->Height, static_cast<float>(g->Slot.X),
                                       static_cast<float>(g->Slot.Y), static_cast<float>(g->Slot.X + g->Width),
                                       static_cast<float>(g->Slot.Y + g->Height)});
        }
        pen += g->Advance;
    }
    return pen;
}

INT GLFont::DrawCodepoints(RECT &rect, DWORD Format, D3DCOLOR Color) {
    const int width = LayOut(), height = AscentPixels + DescentPixels;
    // Measuring still runs the layout, so it also renders the glyphs a later draw will use.
    if (Format & DT_CALCRECT) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        return height;
    }
    int x = rect.left, y = rect.top;
    // DT_LEFT and DT_TOP are zero, so they are what remains when no other flag is set; right wins
    // over centre, and bottom over vertical centre. Centring a width of 40 between 10 and 110
    // gives x = 40, leaving 30 on each side.
    if (Format & DT_RIGHT) x = rect.right - width;
    else if (Format & DT_CENTER) x = (rect.left + rect.right - width) / 2;
    if (Format & DT_BOTTOM) y = rect.bottom - height;
    else if (Format & DT_VCENTER) y = (rect.top + rect.bottom - height) / 2;
    // Moves the corners only; the last four floats of each quad are atlas places and stay put.
    for (size_t q = 0; q < Quads.size(); q += 8) {
        Quads[q] += static_cast<float>(x), Quads[q + 2] += static_cast<float>(x);
        Quads[q + 1] += static_cast<float>(y), Quads[q + 3] += static_cast<float>(y);
    }
    Device.Text().Draw(Quads, Color, (Format & DT_NOCLIP) ? nullptr : &rect);
    return height;
}

} // namespace layer
