// Builds command blocks field by field: little-endian, packed, texts zero-terminated. The
// tests name commands and messages by the public headers' codes and lay out their fields
// with it in order; the protocol's test pins the headers' codes and offsets to the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace host {

class BlockWriter {
  public:
    explicit BlockWriter(uint16_t code) { U16(code); }
    BlockWriter &U8(uint8_t v) { return Put(&v, 1); }
    BlockWriter &U16(uint16_t v) { return Raw(v, 2); }
    BlockWriter &U32(uint32_t v) { return Raw(v, 4); }
    BlockWriter &I32(int32_t v) { return Raw(static_cast<uint32_t>(v), 4); }
    BlockWriter &F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    BlockWriter &F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Raw(bits, 8);
    }
    BlockWriter &Text(const std::string &s) { return Put(s.c_str(), s.size() + 1); }
    // The 8-byte handle field: the handle in its first four bytes.
    BlockWriter &Handle(uint32_t h) { return U32(h).U32(0); }
    operator const std::vector<uint8_t> &() const { return Data; }
    std::vector<uint8_t> Data;

  private:
    BlockWriter &Raw(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) Data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    BlockWriter &Put(const void *p, size_t n) {
        auto *b = static_cast<const uint8_t *>(p);
        Data.insert(Data.end(), b, b + n);
        return *this;
    }
};

// One block written by an encoder of the public headers into a buffer of `capacity` bytes.
template <typename Encode> std::vector<uint8_t> Encoded(Encode encode, size_t capacity = 512) {
    std::vector<uint8_t> b(capacity);
    b.resize(encode(b.data()));
    return b;
}

} // namespace host
