// How long a plug-in holds blocks of the host's allocator table: after Close exactly one, its
// message buffer, which goes back through the same table while the library is unloaded; so
// the table must stay callable until unload. Each plug-in gets a table of its own here, and
// both are driven in every order of Create and Close.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <linova/CameraCommands.h>
#include <linova/ChartCommands.h>
#include "HostAbi.h"
#include "PluginLibrary.h"
#include "RecordingDevice.h"

namespace {

// A counting table per plug-in: Table<0> for the chart, Table<1> for the camera.
template <int N> struct Table {
    static inline long Live = 0;
    static inline long Releases = 0;
    static void *HOSTABI_CALL Allocate(size_t size) { return ++Live, std::malloc(size ? size : 1); }
    static void *HOSTABI_CALL AllocateZeroed(size_t size) { return ++Live, std::calloc(1, size ? size : 1); }
    static intptr_t HOSTABI_CALL Release(void *block) {
        if (block != nullptr) --Live, ++Releases, std::free(block);
        return 0;
    }
    static intptr_t HOSTABI_CALL ReleaseSized(void *block, size_t) { return Release(block); }
    static void *HOSTABI_CALL Resize(void **, size_t) { return nullptr; } // unused by both plug-ins
    static size_t HOSTABI_CALL BlockSize(void *) { return 0; }
    static void HOSTABI_CALL Status(HostHeapStatus *out) { *out = HostHeapStatus{}; }
    static inline const HostAllocatorTable Entries{0, Allocate, Release, ReleaseSized, AllocateZeroed, Resize, BlockSize,
                                                   nullptr, nullptr, nullptr, Status, Status};
};

void HOSTABI_CALL AnswerView(uintptr_t userData, const uint8_t *message, void *reply) {
    if (BlockGetU16(message + HostMsgCodeAt) == HostMsgGetView) static_cast<HostReply *>(reply)->Address = reinterpret_cast<void *>(userData);
}

struct Plugin {
    const char *Path;
    const HostAllocatorTable &Allocator;
    long &Live;
    long &Releases;
    // Makes an object the plug-in keeps until Close: a chart, or an announced camera slot.
    void (*MakeObject)(host::PluginLibrary &);
    host::PluginLibrary Library{};
};

void Eval(host::PluginLibrary &library, const uint8_t *block, uint32_t length) {
    EvalResult result{nullptr, 0};
    library.Eval(block, static_cast<int32_t>(length) - 1, &result);
    if (result.Data != nullptr) Table<0>::Release(result.Data); // only the chart replies
}
void MakeChart(host::PluginLibrary &chart) {
    uint8_t b[16];
    Eval(chart, b, EncodeCreateChart(b));
}
void AnnounceCamera(host::PluginLibrary &camera) {
    uint8_t b[16];
    Eval(camera, b, EncodeCameraSlot(b, ccAnnounceCamera, 3));
}

enum Step { CreateChart, CloseChart, CreateCamera, CloseCamera };

class AllocatorLifetime : public ::testing::TestWithParam<std::array<Step, 4>> {
  protected:
    void SetUp() override {
        Table<0>::Live = Table<1>::Live = Table<0>::Releases = Table<1>::Releases = 0;
        for (Plugin *p : {&Chart, &Camera}) {
            std::string error;
            ASSERT_TRUE(p->Library.Load(p->Path, error)) << error;
        }
    }
    void Do(Step step) {
        Plugin &p = step == CreateChart || step == CloseChart ? Chart : Camera;
        if (step == CreateChart || step == CreateCamera) {
            const HostLink link{AnswerView, reinterpret_cast<uintptr_t>(&View)};
            p.Library.Create(step == CreateChart ? 1 : 2, &link, &Device, &p.Allocator, 0);
            p.MakeObject(p.Library);
            EXPECT_GE(p.Live, 2) << "the object and the message buffer";
        } else {
            p.Library.Close();
            EXPECT_EQ(p.Live, 1) << p.Path << ": after Close only the message buffer is held";
        }
    }
    layer::RecordingDevice Device;
    HostView View{};
    Plugin Chart{LINOVA_LIBRARY, Table<0>::Entries, Table<0>::Live, Table<0>::Releases, MakeChart};
    Plugin Camera{ORBITA_LIBRARY, Table<1>::Entries, Table<1>::Live, Table<1>::Releases, AnnounceCamera};
};

// Every order of the four steps in which each plug-in is created before it is closed.
std::vector<std::array<Step, 4>> Orders() {
    std::vector<std::array<Step, 4>> orders;
    std::array<Step, 4> steps{CreateChart, CloseChart, CreateCamera, CloseCamera};
    do {
        const auto at = [&](Step s) { return std::find(steps.begin(), steps.end(), s); };
        if (at(CreateChart) < at(CloseChart) && at(CreateCamera) < at(CloseCamera)) orders.push_back(steps);
    } while (std::next_permutation(steps.begin(), steps.end()));
    return orders;
}

std::string OrderName(const ::testing::TestParamInfo<std::array<Step, 4>> &info) {
    static const char *const names[] = {"CreateChart", "CloseChart", "CreateCamera", "CloseCamera"};
    std::string name;
    for (Step s : info.param) name += names[s];
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryOrder, AllocatorLifetime, ::testing::ValuesIn(Orders()), OrderName);

TEST_P(AllocatorLifetime, AfterCloseTheMessageBufferIsHeldAndUnloadGivesItBackThroughTheHostsTable) {
    for (Step step : GetParam()) Do(step);
    for (Plugin *p : {&Chart, &Camera}) {
        const long releasesBefore = p->Releases;
        p->Library.Unload();
        EXPECT_EQ(p->Live, 0) << p->Path << ": nothing is held after unload";
        EXPECT_EQ(p->Releases, releasesBefore + 1) << p->Path << ": the buffer went back through the table during unload";
    }
}

TEST(AllocatorLifetimeOrders, AreTheSixInterleavings) { EXPECT_EQ(Orders().size(), 6u); }
