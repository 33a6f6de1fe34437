// What the fuzz targets share: a host for one plug-in linked in (its exports called
// directly), with the accounting allocator and the recording device, and the check that
// Close leaves nothing behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HostAbi.h"
#include "HostHeap.h"
#include "RecordingDevice.h"

extern "C" {
void Create(int32_t Id, const HostLink *Link, IDirect3DDevice9 *Device, const HostAllocatorTable *Allocator,
            uint32_t Reserved);
void Eval(const uint8_t *Block, int32_t LastIndex, EvalResult *Result);
void Go(uint32_t Time, uint8_t *Done);
void Render(int32_t Slot);
void Close();
const char *LastError();
}

namespace fuzzing {

// Reads the fuzzer's bytes front to back; past the end it gives zeros.
class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : Data(data), Size(size) {}
    bool More() const { return At < Size; }
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    // Low byte first; two statements, so the order does not depend on the compiler.
    uint32_t U16() {
        const uint32_t low = Byte();
        const uint32_t high = Byte();
        return low | (high << 8);
    }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> v;
        while (n-- > 0 && At < Size) v.push_back(Data[At++]);
        return v;
    }

  private:
    const uint8_t *Data;
    size_t Size, At = 0;
};

// The clock operation of the eval fuzzers: the time moves on by a 16-bit step, or jumps
// close to the 32-bit wrap when bit 7 of the operation byte is set; then Go.
inline void StepClock(uint8_t op, Reader &in, uint32_t &now) {
    const uint32_t step = in.U16();
    now = (op & 0x80) ? 0xFFFFFF00u + (step & 0xFF) : now + step;
    uint8_t done;
    Go(now, &done);
}

[[noreturn]] inline void Finding(const char *what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

// One plug-in session per input: Create, the input's calls, Close, then the leak checks.
class Session {
  public:
    explicit Session(std::string basePath = "") : Device(SharedDevice()), BasePath(std::move(basePath)) {
        View.HostDevice = &Device;
        for (int i = 0; i < 4; ++i) View.WorldMatrix[i * 5] = View.ViewMatrix[i * 5] = View.ProjectionMatrix[i * 5] = 1.0f;
        // The heap is not reset between inputs: the plug-in keeps its channel buffer from
        // one Create to the next, as it would in a host.
        BadReleasesBefore = host::HostHeapReport().BadReleases;
        const HostLink link{&Session::Callback, reinterpret_cast<uintptr_t>(this)};
        Create(1, &link, &Device, &host::HostHeapTable(), 0);
    }
    // Sends a block; a reply block goes back to the heap as a host would free it.
    uint32_t Send(const std::vector<uint8_t> &block) {
        EvalResult r{nullptr, 0};
        Eval(block.data(), static_cast<int32_t>(block.size()) - 1, &r);
        uint32_t handle = 0;
        if (r.Data != nullptr) {
            if (!host::HostHeapOwns(r.Data)) Finding("a reply block that is not the host's");
            if (r.Count >= 4) std::memcpy(&handle, r.Data, 4);
            host::HostHeapTable().Release(r.Data);
        }
        return handle;
    }
    // Closes and checks: only the channel's buffer may remain, and every reference taken
    // on the device's buffers and fonts is given back.
    void Finish() {
        Close();
        const host::HeapReport report = host::HostHeapReport();
        if (report.BadReleases != BadReleasesBefore) Finding("a release of a block the host never gave");
        if (report.LiveBlocks > 1) Finding("memory left behind after Close");
        if (Device.LiveReferences() != 0) Finding("device references left behind after Close");
        if (!Device.Problems.empty()) Finding(Device.Problems.front().c_str());
        Device.DropReleased();
    }

    // One device for the whole run: a plug-in keeps its device from one Create to the
    // next, as it keeps it until it is unloaded.
    static layer::RecordingDevice &SharedDevice() {
        static layer::RecordingDevice device({0, 0, 640, 480, 0, 1}, false);
        return device;
    }

    layer::RecordingDevice &Device;
    HostView View{};
    std::string BasePath;

  private:
    size_t BadReleasesBefore = 0;
    static void HOSTABI_CALL Callback(uintptr_t user, const uint8_t *message, void *replyArea) noexcept {
        auto *self = reinterpret_cast<Session *>(user);
        auto *reply = static_cast<HostReply *>(replyArea);
        const uint16_t code = BlockGetU16(message + HostMsgCodeAt);
        if (code == HostMsgGetView) reply->Address = &self->View;
        if (code == HostMsgGetBasePath) {
            reply->Address = self->BasePath.data();
            reply->Count = static_cast<int32_t>(self->BasePath.size());
        }
    }
};

} // namespace fuzzing
