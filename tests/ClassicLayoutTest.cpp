// The records a classic 32-bit host hands the plug-ins, built byte by byte at their fixed
// offsets (not through the HostAbi.h structs) and placed at odd addresses: what the
// plug-ins read and write there at run time is what a 32-bit host sees. Built only for
// 32-bit targets.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <linova/CameraCommands.h>
#include <linova/ChartCommands.h>
#include <linova/HostAbi.h>

#include "CommandBlock.h"
#include "PluginLibrary.h"
#include "RecordingDevice.h"

static_assert(sizeof(void *) == 4, "the classic records are those of a 32-bit host");

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t Fill = 0xA5; // the bytes around each record, which nobody may change

// A record of `size` bytes at an odd address inside a buffer filled with `Fill`.
class Record {
  public:
    explicit Record(size_t size) : Size(size), Storage(size + 2 * Margin, Fill) {}
    uint8_t *At(size_t offset = 0) { return Storage.data() + Margin + offset; }
    void PutU32(size_t offset, uint32_t v) { std::memcpy(At(offset), &v, 4); }
    template <class F> void PutAddress(size_t offset, F *f) { PutU32(offset, reinterpret_cast<uintptr_t>(f)); }
    void PutF32(size_t offset, float v) { std::memcpy(At(offset), &v, 4); }
    uint32_t U32(size_t offset) { return BlockGetU32(At(offset)); }
    int32_t I32(size_t offset) { return static_cast<int32_t>(U32(offset)); }
    float F32(size_t offset) {
        float v;
        std::memcpy(&v, At(offset), 4);
        return v;
    }
    bool MarginsUntouched() const {
        for (size_t i = 0; i < Margin; ++i)
            if (Storage[i] != Fill || Storage[Margin + Size + i] != Fill) return false;
        return true;
    }

  private:
    static constexpr size_t Margin = 17; // odd: every record starts at an odd address
    size_t Size;
    Bytes Storage;
};

// ---- the host: its allocator entries, call-back and records ----

struct Heap {
    std::map<void *, size_t> Live;
    std::map<std::string, int> Calls; // entry name -> calls
    int BadReleases = 0;
};
Heap TheHeap;

void *Take(size_t size, bool zero) {
    void *p = zero ? calloc(1, size ? size : 1) : malloc(size ? size : 1);
    TheHeap.Live[p] = size;
    return p;
}
intptr_t Give(void *p) {
    if (p == nullptr) return 0;
    if (TheHeap.Live.erase(p) == 0) {
        ++TheHeap.BadReleases;
        return 1;
    }
    free(p);
    return 0;
}
void *Allocate(size_t size) { ++TheHeap.Calls["Allocate"]; return Take(size, false); }
intptr_t Release(void *p) { ++TheHeap.Calls["Release"]; return Give(p); }
intptr_t ReleaseSized(void *p, size_t) { ++TheHeap.Calls["ReleaseSized"]; return Give(p); }
void *AllocateZeroed(size_t size) { ++TheHeap.Calls["AllocateZeroed"]; return Take(size, true); }
void *Resize(void **block, size_t size) {
    ++TheHeap.Calls["Resize"];
    void *fresh = Take(size, false);
    if (*block != nullptr) {
        const size_t old = TheHeap.Live.count(*block) ? TheHeap.Live[*block] : 0;
        std::memcpy(fresh, *block, old < size ? old : size);
        Give(*block);
    }
    *block = fresh;
    return fresh;
}
size_t BlockSize(void *p) { ++TheHeap.Calls["BlockSize"]; return TheHeap.Live.count(p) ? TheHeap.Live[p] : 0; }
void HeapStatus(void *out) { ++TheHeap.Calls["HeapStatus"]; std::memset(out, 0, 24); }

// The classic 48-byte allocator table: a flag word, then eleven 4-byte entries.
Record AllocatorTable() {
    Record t(48);
    std::memset(t.At(), 0, 48);
    t.PutAddress(4, Allocate);
    t.PutAddress(8, Release);
    t.PutAddress(12, ReleaseSized);
    t.PutAddress(16, AllocateZeroed);
    t.PutAddress(20, Resize);
    t.PutAddress(24, BlockSize);
    t.PutAddress(40, HeapStatus); // 28, 32, 36: the optional hooks, 0
    t.PutAddress(44, HeapStatus);
    return t;
}

struct Host {
    Record View{240};
    std::string BasePath; // its first BasePathCount characters are the path
    int32_t BasePathCount = 0;
    std::vector<Bytes> Messages;
    std::vector<uint32_t> UserData;
};
Host *Current = nullptr;

// The call-back: the reply area is the 8-byte classic one, an address at 0, a count at 4.
void Callback(uintptr_t userData, const uint8_t *message, void *reply) {
    const uint16_t code = BlockGetU16(message + HostMsgCodeAt);
    const size_t length = code == HostMsgAddSlot      ? HostMsgAddSlotLength
                          : code == HostMsgRemoveSlot ? HostMsgRemoveSlotLength
                          : code == HostMsgAttach     ? HostMsgAttachLength
                                                      : HostMsgGetViewLength;
    Current->Messages.emplace_back(message, message + length);
    Current->UserData.push_back(static_cast<uint32_t>(userData));
    auto *area = static_cast<uint8_t *>(reply);
    if (code == HostMsgGetView) {
        const uint32_t view = reinterpret_cast<uintptr_t>(Current->View.At());
        std::memcpy(area, &view, 4);
    }
    if (code == HostMsgGetBasePath) {
        const uint32_t text = reinterpret_cast<uintptr_t>(Current->BasePath.data());
        const int32_t count = Current->BasePathCount;
        std::memcpy(area, &text, 4);
        std::memcpy(area + 4, &count, 4);
    }
}

class ClassicLayout : public ::testing::Test {
  protected:
    void Load(const char *path) {
        TheHeap = Heap{};
        Current = &TheHost;
        std::string error;
        ASSERT_TRUE(Library.Load(path, error)) << error;
        // The classic 8-byte HostLink: the call-back at 0, the user data at 4.
        Link.PutAddress(0, Callback);
        Link.PutU32(4, 0x5EED1234u);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (size_t at : {0u, 64u, 128u}) std::memcpy(TheHost.View.At(at), identity, 64);
        std::memset(TheHost.View.At(192), 0, 44);
        TheHost.View.PutAddress(236, static_cast<IDirect3DDevice9 *>(&Device));
        Library.Create(7, reinterpret_cast<const HostLink *>(Link.At()), &Device,
                       reinterpret_cast<const HostAllocatorTable *>(Table.At()), 0);
    }
    // Eval with the classic 8-byte EvalResult: the reply's address at 0, its length at 4.
    Record Eval(const Bytes &block) {
        Record result(8);
        std::memset(result.At(), 0xEE, 8);
        Library.Eval(block.data(), static_cast<int32_t>(block.size()) - 1,
                     reinterpret_cast<EvalResult *>(result.At()));
        EXPECT_TRUE(result.MarginsUntouched()) << "Eval wrote outside the 8-byte result";
        return result;
    }
    void TearDown() override {
        if (Library.Loaded()) {
            Library.Close();
            EXPECT_LE(TheHeap.Live.size(), 1u) << "after Close only the call-back channel's buffer remains";
            Library.Unload();
            EXPECT_TRUE(TheHeap.Live.empty()) << TheHeap.Live.size() << " blocks left after unloading";
            EXPECT_EQ(TheHeap.BadReleases, 0);
        }
        EXPECT_TRUE(Link.MarginsUntouched() && Table.MarginsUntouched() && TheHost.View.MarginsUntouched());
        Current = nullptr;
    }

    layer::RecordingDevice Device{D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f}, true};
    host::PluginLibrary Library;
    Record Link{8};
    Record Table = AllocatorTable();
    Host TheHost;
};

} // namespace

TEST_F(ClassicLayout, TheCameraReadsTheLinkAndTableAndWritesTheViewRecordAtItsOffsets) {
    Load(ORBITA_LIBRARY);
    ASSERT_EQ(TheHost.Messages.size(), 3u);
    for (uint32_t user : TheHost.UserData) EXPECT_EQ(user, 0x5EED1234u) << "user data from HostLink offset 4";

    // Slot 0 to eye (1,2,-3), look direction (0,0,1), up (0,1,0), at once.
    host::BlockWriter move(ccMoveCamera);
    for (float v : {1.0f, 2.0f, -3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}) move.F32(v);
    move.F32(0.75f).F32(1.5f).U8(0).U32(0);
    Record result = Eval(move);
    EXPECT_EQ(result.U32(0), 0u) << "no reply block";
    EXPECT_EQ(result.I32(4), -1) << "the camera's no-reply count at offset 4";
    EXPECT_GT(TheHeap.Calls["Allocate"] + TheHeap.Calls["AllocateZeroed"] + TheHeap.Calls["Resize"], 0)
        << "the camera table comes from the host's entries at offsets 4, 16 or 20";

    uint8_t done = 9;
    Library.Go(10, &done);
    Record &v = TheHost.View;
    const float expected[] = {1, 2, -3, 1, 2, -2, 0, 1, 0, 0.75f, 1.5f}; // eye, look-at, up, fov, aspect
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(v.F32(192 + 4 * i), expected[i]) << "HostView offset " << 192 + 4 * i;
    EXPECT_EQ(v.U32(236), reinterpret_cast<uintptr_t>(static_cast<IDirect3DDevice9 *>(&Device)))
        << "HostDevice at 236 stays the host's";
    // View matrix (row vectors): the eye at (1,2,-3) looking along +z moves the scene by (-1,-2,3).
    EXPECT_EQ(v.F32(4 * 12), -1.0f);
    EXPECT_EQ(v.F32(4 * 13), -2.0f);
    EXPECT_EQ(v.F32(4 * 14), 3.0f);
    EXPECT_EQ(v.F32(64 + 4 * 11), 1.0f) << "projection _34 at offset 108";
    EXPECT_EQ(v.F32(64 + 4 * 15), 0.0f) << "projection _44 at offset 124";
    EXPECT_EQ(v.F32(128), 1.0f) << "the world matrix at 128 is the host's";
    EXPECT_EQ(v.F32(128 + 4), 0.0f);
}

TEST_F(ClassicLayout, TheChartRepliesThroughTheResultAndReadsTheBasePathReply) {
    Load(LINOVA_LIBRARY);
    ASSERT_EQ(TheHost.Messages.size(), 2u);
    Record created = Eval(host::BlockWriter(ccCreateChart));
    ASSERT_EQ(created.I32(4), 8) << "reply length at offset 4";
    auto *reply = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(created.U32(0)));
    ASSERT_TRUE(TheHeap.Live.count(reply)) << "the reply block at offset 0 comes from the host's Allocate";
    const uint32_t chart = BlockGetU32(reply);
    EXPECT_NE(chart, 0u);
    Release(reply); // the host's now

    Record line = Eval(host::BlockWriter(ccCreateLine).U32(chart).U32(0));
    ASSERT_EQ(line.I32(4), 8);
    auto *lineReply = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(line.U32(0)));
    const uint32_t handle = BlockGetU32(lineReply);
    Release(lineReply);

    char folder[] = "/tmp/classic-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = std::string(folder) + "/";
    std::ofstream(base + "p.txt", std::ios::binary) << "0\t0\tFF0000FF\r\n1\t1\t00FF00FF\r\n";
    // The characters after the count are no part of the path: read with another count, the
    // path would name a folder that does not exist.
    TheHost.BasePath = base + "elsewhere/";
    TheHost.BasePathCount = static_cast<int32_t>(base.size());
    const size_t buffers = Device.Buffers.size();
    Eval(host::BlockWriter(ccLoadLine).U32(handle).U32(0).F32(0).Text("p.txt"));
    EXPECT_EQ(Device.Buffers.size(), buffers + 1) << "the points were read from the base path";
    EXPECT_EQ(Library.LastErrorMessage(), "");
    std::remove((base + "p.txt").c_str());
    rmdir(folder);
}
