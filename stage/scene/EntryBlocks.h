// What the passes after reading (line breaks, log axes, local frames) read and write in a
// scene entry's block: its command code, the file a load names, a load block for a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChartCommands.h"
#include "Scene.h"

namespace host {

inline uint16_t CodeOf(const SceneEntry &e) { return e.Block.size() >= 2 ? BlockGetU16(e.Block.data()) : 0; }

// The point file a load block names ("" for a block too short to name one).
inline std::string LoadedFile(const SceneEntry &e) {
    if (e.Block.size() <= LoadLineFileAt) return {};
    return std::string(reinterpret_cast<const char *>(e.Block.data() + LoadLineFileAt));
}

inline std::vector<uint8_t> LoadBlock(const std::string &file) {
    std::vector<uint8_t> block(LoadLineMinLength + file.size());
    EncodeLoadLine(block.data(), static_cast<uint32_t>(block.size()), 0, file.c_str());
    return block;
}

} // namespace host
