// A host for tests: loads a plug-in library with dlopen, answers host messages and records
// them byte for byte, gives the accounting allocator table, owns a HostView and a
// recording device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostAbi.h"
#include "HostHeap.h"
#include "PluginLibrary.h"
#include "RecordingDevice.h"

#ifndef LINOVA_LIBRARY
#error "LINOVA_LIBRARY must name the built chart plug-in"
#endif
#ifndef ORBITA_LIBRARY
#error "ORBITA_LIBRARY must name the built camera plug-in"
#endif

namespace testing_host {

using Bytes = std::vector<uint8_t>;

struct Reply {
    Bytes Data;    // the reply block's bytes (the host releases the block itself)
    int32_t Count; // as the plug-in set it
    bool HadData;
};

class TestHost {
  public:
    explicit TestHost(const std::string &library, D3DVIEWPORT9 viewport = {0, 0, 800, 600, 0.0f, 1.0f},
                      bool record = true);
    // A host that hands the plug-in another device (the recording one stays unused).
    TestHost(const std::string &library, IDirect3DDevice9 *device);
    ~TestHost();

    void Create(int32_t id = 7, uintptr_t userData = 0x5EED);
    // Sends a block; frees a reply block through the host heap as a real host does.
    Reply Eval(const Bytes &block);
    // Eval with a result record the caller prepared (to see what the plug-in leaves).
    void EvalRaw(const uint8_t *block, int32_t lastIndex, EvalResult &result);
    bool Go(uint32_t time); // gives the done flag
    void Render(int32_t slot);
    void Close();
    void Unload();
    std::string LastError() const { return Library.LastErrorMessage(); }

    // Messages with one code, in order.
    std::vector<Bytes> MessagesWithCode(uint16_t code) const;

    host::PluginLibrary Library;
    layer::RecordingDevice Device;
    IDirect3DDevice9 *Target = &Device; // the device the plug-in gets
    HostView View{};
    std::vector<Bytes> Messages; // every message received, in order
    std::vector<uintptr_t> UserDataSeen;
    std::string BasePath;
    bool AnswerView = true;

  private:
    bool Created = false;
    static void HOSTABI_CALL Callback(uintptr_t userData, const uint8_t *message, void *reply);
    static TestHost *Current;
};

// Builds command blocks field by field, little-endian.
class Block {
  public:
    explicit Block(uint16_t code) { U16(code); }
    Block &U8(uint8_t v) { return Put(&v, 1); }
    Block &U16(uint16_t v) { return Raw(v, 2); }
    Block &U32(uint32_t v) { return Raw(v, 4); }
    Block &I32(int32_t v) { return Raw(static_cast<uint32_t>(v), 4); }
    Block &F32(float v);
    Block &F64(double v);
    Block &Text(const std::string &s) { return Put(s.c_str(), s.size() + 1); }
    Block &Handle(uint32_t h) { return U32(h).U32(0); }
    operator const Bytes &() const { return Data; }
    const Bytes &bytes() const { return Data; }
    Bytes Data;

  private:
    Block &Raw(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) Data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Block &Put(const void *p, size_t n) {
        auto *b = static_cast<const uint8_t *>(p);
        Data.insert(Data.end(), b, b + n);
        return *this;
    }
};

} // namespace testing_host
