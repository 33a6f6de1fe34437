// A host for tests: loads a plug-in library with dlopen, answers host messages and records
// them byte for byte, gives the accounting allocator table, owns a HostView and a
// recording device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandBlock.h"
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
    // Create with another allocator table and a callback of the caller's (which may pass
    // each message on to Callback).
    void Create(const HostAllocatorTable &table, HostProc callback);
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
    bool RecordingFailed = false; // a message could not be recorded for want of memory

    // Records a message and answers it as the test host does.
    static void HOSTABI_CALL Callback(uintptr_t userData, const uint8_t *message, void *reply) noexcept;

  private:
    bool Created = false;
    static TestHost *Current;
};

using Block = host::BlockWriter;

} // namespace testing_host
