// Drawing in the frame's pixels through the Direct3D 9 device, for the chart layer: filled
// rectangles (axis lines, ticks, gridlines, swatches, boxes) and text. Before drawing it sets
// every state it relies on: world and view identity, a projection onto pixels, blending by
// alpha, no depth, stencil, culling or lighting, and the colour-vertex format; Finish puts
// back the world, view and projection that the plug-ins draw with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <d3d9.h>
#include <d3dx9.h>

namespace host::chrome {

enum class Weight { Regular, Bold };

class Painter {
  public:
    Painter() = default;
    ~Painter();
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    void Attach(IDirect3DDevice9 *device, unsigned width, unsigned height, const std::string &face);
    // Gives back the fonts and the vertex buffer (before the device goes).
    void Detach();

    // Sets the states; drawing calls go between Begin and Finish, which draws all the
    // rectangles at once and then the text over them (a draw call costs the driver more than
    // its pixels).
    void Begin();
    void Finish(const D3DMATRIX &world, const D3DMATRIX &view, const D3DMATRIX &projection);

    // A rectangle of whole or fractional pixels (left, top, right, bottom), ARGB colour.
    void Fill(double left, double top, double right, double bottom, uint32_t argb);
    // A triangle with a colour at each corner, blended between them (strokes and dots whose
    // edges fade out over a pixel), in pixel coordinates whose whole numbers are pixel centres.
    void Triangle(const double (&x)[3], const double (&y)[3], const uint32_t (&argb)[3]);
    // A convex polygon of x, y pairs where the device puts vertices (pixel k's centre at k), ARGB.
    void Polygon(const std::vector<double> &xy, uint32_t argb);
    // UTF-8 text in a box of the frame, with DT_* placement (DT_NOCLIP and DT_SINGLELINE added).
    void Text(const std::string &utf8, int pixels, Weight weight, double left, double top, double right,
              double bottom, uint32_t format, uint32_t argb);
    // Width of the text in pixels.
    double Measure(const std::string &utf8, int pixels, Weight weight);

  private:
    struct Vertex {
        float X, Y, Z;
        uint32_t Color;
    };
    ID3DXFont *Font(int pixels, Weight weight);
    void Flush();

    IDirect3DDevice9 *Device = nullptr;
    unsigned Width = 0, Height = 0;
    std::string Face;
    std::map<std::pair<int, int>, ID3DXFont *> Fonts;
    IDirect3DVertexBuffer9 *Buffer = nullptr;
    size_t BufferVertices = 0;
    struct Label {
        ID3DXFont *Font;
        std::u16string Text;
        RECT Box;
        uint32_t Format, Color;
    };
    std::vector<Vertex> Queue; // rectangles not yet drawn
    std::vector<Label> Labels; // text not yet drawn: over the rectangles, in the order given
};

// UTF-8 to the UTF-16 the font draws; malformed bytes become U+FFFD.
std::u16string ToUtf16(const std::string &utf8);

} // namespace host::chrome
