// Reading a PNG as RGBA for pixel checks.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_files {

struct Image {
    unsigned Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;
    uint32_t At(unsigned x, unsigned y) const { // 0xRRGGBBAA
        const uint8_t *p = &Rgba[(static_cast<size_t>(y) * Width + x) * 4];
        return (p[0] << 24u) | (p[1] << 16u) | (p[2] << 8u) | p[3];
    }
};

// An empty image (Width 0) when the file is missing or no PNG.
inline Image ReadPng(const std::string &path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGBA;
    image.Width = png.width, image.Height = png.height;
    image.Rgba.resize(PNG_IMAGE_SIZE(png));
    png_image_finish_read(&png, nullptr, image.Rgba.data(), 0, nullptr);
    return image;
}

} // namespace testing_files
