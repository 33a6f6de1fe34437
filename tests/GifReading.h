// Reading an animated GIF with giflib: every frame as the whole canvas after that frame is
// drawn (each frame left in place, as stage writes them), with its delay and the loop count.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_files {

struct GifAnimation {
    unsigned Width = 0, Height = 0;
    std::vector<std::vector<uint8_t>> Canvases; // RGB, a canvas a frame
    std::vector<unsigned> Delays;               // centiseconds
    std::vector<bool> OwnPalette;               // whether each frame has a colour table of its own
    int Loops = -1;                             // the loop extension's count (0: for ever); -1 without one
    std::string Error;                          // why the file could not be read
};

// `canvases`: false reads the delays and loop count only (a long animation's canvases take
// gigabytes).
inline GifAnimation ReadGif(const std::string &path, bool canvases = true) {
    GifAnimation out;
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        out.Error = GifErrorString(code);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        out.Error = GifErrorString(gif->Error);
        DGifCloseFile(gif, nullptr);
        return out;
    }
    out.Width = static_cast<unsigned>(gif->SWidth), out.Height = static_cast<unsigned>(gif->SHeight);
    std::vector<uint8_t> canvas(size_t{out.Width} * out.Height * 3);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock &block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && image.ExtensionBlocks[e + 1].ByteCount == 3)
                out.Loops = image.ExtensionBlocks[e + 1].Bytes[1] | image.ExtensionBlocks[e + 1].Bytes[2] << 8;
        }
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        out.Delays.push_back(static_cast<unsigned>(control.DelayTime));
        out.OwnPalette.push_back(image.ImageDesc.ColorMap != nullptr);
        if (!canvases) continue;
        const GifImageDesc &desc = image.ImageDesc;
        const ColorMapObject *map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const unsigned index = image.RasterBits[y * desc.Width + x];
                if (map == nullptr || index >= static_cast<unsigned>(map->ColorCount) ||
                    static_cast<unsigned>(desc.Left + x) >= out.Width ||
                    static_cast<unsigned>(desc.Top + y) >= out.Height) {
                    out.Error = "frame " + std::to_string(i) + " is outside its canvas or palette";
                    DGifCloseFile(gif, nullptr);
                    return out;
                }
                // The transparent index leaves the canvas as the frames before painted it
                // (every frame is drawn without disposal).
                if (static_cast<int>(index) == control.TransparentColor) continue;
                const GifColorType colour = map->Colors[index];
                uint8_t *p = &canvas[((size_t(desc.Top) + y) * out.Width + desc.Left + x) * 3];
                p[0] = colour.Red, p[1] = colour.Green, p[2] = colour.Blue;
            }
        out.Canvases.push_back(canvas);
    }
    DGifCloseFile(gif, nullptr);
    return out;
}

} // namespace testing_files
