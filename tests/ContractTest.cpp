// The host contract shared by both plug-ins, driven through the test host.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <linova/CameraCommands.h>

#include "ChartCommands.h"
#include "TestHost.h"

using namespace testing_host;

namespace {

// Puts both plug-in libraries through the same checks, with a PluginCase carrying the two numbers
// in which they differ. The Contract fixture loads the library before each test body but leaves
// Create to the test; the test then drives the exports and reads back the messages, device calls
// and heap report the host recorded. ExportOrder builds a new host for each call sequence instead,
// and the plain tests at the end load what they need themselves. The heap report and the
// allocation limit are reached through free functions, not through a host object, so a limit set
// in one test must be lifted before the next.
struct PluginCase {
    const char *Name;
    const char *Library;
    int AttachMessages;   // HostMsgAttach sent by Create
    int32_t NoReplyCount; // EvalResult.Count when a command gives no reply
};

// GoogleTest finds this overload by the argument's namespace and prints the name in failure texts
// instead of the struct's raw bytes.
void PrintTo(const PluginCase &c, std::ostream *os) { *os << c.Name; }

// Several tests tell the chart from the camera by NoReplyCount == 0, so changing these counts also
// changes which branch they take.
const PluginCase Chart{"chart", LINOVA_LIBRARY, 1, 0};
const PluginCase Camera{"camera", ORBITA_LIBRARY, 2, -1};

class Contract : public ::testing::TestWithParam<PluginCase> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is already
    // valid in this initializer.
    TestHost Host{GetParam().Library};
};

} // namespace

// The lambda ends the test names in "chart" or "camera" rather than an index; GoogleTest needs
// these suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothPlugins, Contract, ::testing::Values(Chart, Camera),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_P(Contract, CreateAttachesThenAsksForTheView) {
    Host.Create(7, 0x1234);
    std::vector<Bytes> expected{Block(HostMsgAttach).I32(7).U16(1)};
    // The camera attaches twice, so it sends three messages against the chart's two. Comparing the
    // whole list pins their order and rules out extra ones.
    if (GetParam().AttachMessages == 2) expected.push_back(Block(HostMsgAttach).I32(7).U16(2));
    expected.push_back(Block(HostMsgGetView));
    EXPECT_EQ(Host.Messages, expected);
    for (uintptr_t user : Host.UserDataSeen) EXPECT_EQ(user, 0x1234u);
}

// User data 0 is a valid value the host gets back unchanged, not a sign that there is nobody to
// call.
TEST_P(Contract, AttachAndGetViewAreSentEvenWithUserDataZero) {
    Host.Create(-2, 0);
    ASSERT_EQ(Host.Messages.size(), static_cast<size_t>(GetParam().AttachMessages + 1));
    EXPECT_EQ(Host.Messages[0], Bytes(Block(HostMsgAttach).I32(-2).U16(1)));
    for (uintptr_t user : Host.UserDataSeen) EXPECT_EQ(user, 0u);
}

// The count starts at 1, the test's own reference, so 2 means the plug-in holds exactly one. It
// must survive Close and go only on unload.
TEST_P(Contract, CreateReadsTheViewportOnceThroughTheHostDeviceAndBalancesReferences) {
    EXPECT_EQ(Host.Device.Refs(), 1u);
    Host.Create();
    int viewportReads = 0;
    for (const auto &call : Host.Device.Calls) viewportReads += call == "GetViewport()";
    EXPECT_EQ(viewportReads, 1);
    EXPECT_EQ(Host.Device.Refs(), 2u) << "the plug-in keeps one reference";
    Host.Close();
    EXPECT_EQ(Host.Device.Refs(), 2u) << "Close keeps the device";
    Host.Unload();
    EXPECT_EQ(Host.Device.Refs(), 1u) << "unload releases it";
    EXPECT_TRUE(Host.Device.Problems.empty());
}

TEST_P(Contract, EvalFramingOfShortAndUnknownBlocks) {
    Host.Create();
    const uint8_t bytes[2] = {0xE7, 0x03}; // code 999, which neither plug-in knows
    const bool chart = GetParam().NoReplyCount == 0;
    // The second argument is the index of the last byte, not the length: -1 is an empty block, 0 a
    // single byte, and 1 the full two-byte code.
    for (int32_t lastIndex : {-1, 0}) {
        // The address and 77 are marks no reply would produce, so an untouched result can be told
        // from a written one.
        EvalResult result{reinterpret_cast<void *>(&Host), 77};
        Host.EvalRaw(bytes, lastIndex, result);
        if (chart) { // a block without a command code leaves the result as it was
            EXPECT_EQ(result.Data, &Host);
            EXPECT_EQ(result.Count, 77);
        } else {
            EXPECT_EQ(result.Data, nullptr);
            EXPECT_EQ(result.Count, -1);
        }
    }
    EvalResult result{reinterpret_cast<void *>(&Host), 77};
    Host.EvalRaw(bytes, 1, result);
    EXPECT_EQ(result.Data, nullptr);
    EXPECT_EQ(result.Count, GetParam().NoReplyCount);
    const uint8_t zero[2] = {0, 0};
    // The result is not refilled here, so code 0 must end with the same no-reply pair that the
    // unknown code left.
    Host.EvalRaw(zero, 1, result);
    EXPECT_EQ(result.Data, nullptr);
    EXPECT_EQ(result.Count, GetParam().NoReplyCount);
    EXPECT_EQ(Host.LastError(), "");
}

TEST_P(Contract, GoWithNothingMovingReportsDone) {
    Host.Create();
    EXPECT_TRUE(Host.Go(0));
    EXPECT_TRUE(Host.Go(0xFFFFFFFFu));
}

TEST_P(Contract, MsgAndRenderOfEmptySlotsDoNothing) {
    Host.Create();
    // Create has already read the viewport; without this the recorded call would fail the check
    // for an empty list below.
    Host.Device.ClearRecord();
    Host.Library.Msg(12345);
    for (int32_t slot : {-1, 0, 1, 1000000}) Host.Render(slot);
    EXPECT_TRUE(Host.Device.Calls.empty());
}

TEST_P(Contract, AfterCloseOnlyTheChannelBufferRemainsAndUnloadFreesIt) {
    Host.Create();
    Host.Close();
    auto report = host::HostHeapReport();
    EXPECT_EQ(report.LiveBlocks, 1u) << "the channel's message buffer";
    EXPECT_EQ(report.BadReleases, 0u);
    Host.Unload();
    report = host::HostHeapReport();
    EXPECT_EQ(report.LiveBlocks, 0u);
    EXPECT_EQ(report.BadReleases, 0u);
}

// The limit is set once the library is loaded and before Create, so the first block Create asks
// the host for is refused.
TEST_P(Contract, AHostWithoutMemoryGetsAFailureMessageNotACrash) {
    host::HostHeapFailAfter(0);
    Host.Create();
    EXPECT_EQ(Host.LastError(), "Out of memory");
    // Lifts the limit again. The check above is an EXPECT, which does not leave the test, so this
    // line runs even when it fails.
    host::HostHeapFailAfter(-1);
}

TEST_P(Contract, AHostThatGivesNoViewRecordDoesNotCrashThePlugin) {
    // Must come before Create, which is where the view is asked for.
    Host.AnswerView = false;
    Host.Create();
    EXPECT_EQ(Host.LastError(), "");
    EXPECT_TRUE(Host.Go(10));
    Host.Close();
}

TEST_P(Contract, OnlyTheSevenExportsAreVisible) {
    const std::string command = std::string("nm -D --defined-only ") + GetParam().Library;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        const auto space = s.rfind(' ');
        // An nm line reads "address type name", so the name follows the last space. Without a
        // space, npos + 1 wraps to 0 and the whole line is taken.
        std::string name = s.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        // rfind with position 0 matches only at the start, so this is a prefix test.
        if (name.rfind("__", 0) == 0 || name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 ||
            name.rfind("_edata", 0) == 0 || name.rfind("_end", 0) == 0)
            continue; // toolchain and sanitizer runtime symbols, not ours
        names.insert(name);
    }
    // A failed nm would leave the set empty or partial; asserting its status first keeps that from
    // looking like missing exports.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"Close", "Create", "Eval", "Go", "LastError", "Msg", "Render"}));
}

// ---- exports called in any order ----

namespace {

// The handle is the first four bytes of the reply. A shorter reply gives 0, so the commands that
// follow can still be sent when no object was made.
uint32_t HandleOf(const Reply &r) { return r.Data.size() >= 4 ? BlockGetU32(r.Data.data()) : 0; }

// Commands that make objects and start moves: a shown chart with a shown line and a range
// glide, or a
// camera move of slot 0, an announced slot 3 and its move.
void SendObjectCommands(TestHost &host, bool chart) {
    if (chart) {
        const uint32_t handle = HandleOf(host.Eval(cmd::CreateChart()));
        const uint32_t line = HandleOf(host.Eval(cmd::CreateLine(handle)));
        host.Eval(cmd::SetChartRange(handle, 100, 0, 0, 0, 2, 2)); // a range glide
        host.Eval(cmd::ShowChart(handle, 1));
        host.Eval(cmd::ShowLine(line, 1));
        return;
    }
    Block move(ccMoveCamera);
    for (float v : {0.f, 0.f, -2.f, 0.f, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 1.f}) move.F32(v);
    move.U8(0).U32(100);
    host.Eval(move);
    host.Eval(Block(ccAnnounceCamera).U16(3));
    // The block so far names no slot and moves slot 0. Appending 3, 0, the little-endian 16-bit
    // slot number, turns a copy of it into the move of slot 3.
    Bytes slot3 = move;
    slot3.push_back(3);
    slot3.push_back(0);
    host.Eval(slot3);
}

// Each run loads its own copy of the plug-in, so no fixture holds one.
class ExportOrder : public ::testing::TestWithParam<PluginCase> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(BothPlugins, ExportOrder, ::testing::Values(Chart, Camera),
                         [](const auto &info) { return std::string(info.param.Name); });

// Every order of calls: C Create, X Close, E object commands, G Go, R Render, M Msg. The
// plug-in never crashes, frees every block through the table that gave it, and leaves
// nothing behind once unloaded. Before Create and after Close there are no objects.
TEST_P(ExportOrder, AnyOrderIsSafeAndLeavesNothingBehind) {
    const bool chart = GetParam().NoReplyCount == 0;
    for (const char *order : {"EGRM C EGR X", "GR C E G X", "X C E X", "C C EG X", "C EG X EGRM X",
                              "C E X C EGR X", "EGRMX", "C EG"}) {
        SCOPED_TRACE(order);
        // Declared outside the inner scope so that the figures taken after Unload can still be
        // checked once the host is destroyed.
        host::HeapReport report{};
        {
            TestHost host(GetParam().Library);
            // Time keeps rising across Close and Create: in "C EG X EGRM X" the two Go calls get
            // 60 and 120.
            uint32_t time = 0;
            bool created = false, objects = false;
            for (const char *step = order; *step != '\0'; ++step) {
                switch (*step) {
                case 'C': host.Create(); created = true; objects = false; break;
                case 'X': host.Close(); created = objects = false; break;
                case 'E': {
                    // Commands sent while nothing is created make no objects, so a later R must
                    // not expect drawing.
                    objects = created;
                    const size_t messages = host.Messages.size();
                    SendObjectCommands(host, chart);
                    if (!created) {
                        EXPECT_EQ(host.Messages.size(), messages) << "no objects before Create or after Close";
                    }
                    break;
                }
                case 'G': host.Go(time += 60); break;
                case 'R':
                    host.Device.ClearRecord();
                    // Covers the invalid slot -1 and slots 0 to 4, used or not.
                    for (int32_t slot = -1; slot < 5; ++slot) host.Render(slot);
                    if (objects && chart) {
                        EXPECT_FALSE(host.Device.Calls.empty()) << "the shown chart is drawn";
                    }
                    break;
                case 'M': host.Library.Msg(1); break;
                default: break;
                }
            }
            // An order such as "C EG" ends without X and is closed here before the library goes.
            if (created) host.Close();
            host.Unload();
            report = host::HostHeapReport();
            EXPECT_EQ(host.Device.Refs(), 1u);
            EXPECT_EQ(host.Device.LiveReferences(), 0u);
            EXPECT_TRUE(host.Device.Problems.empty());
        }
        EXPECT_EQ(report.LiveBlocks, 0u);
        EXPECT_EQ(report.BadReleases, 0u);
    }
}

// ---- allocator hand-over, observed through the camera table's growth ----

namespace {
Bytes Announce(uint16_t slot) { return Block(ccAnnounceCamera).U16(slot); }
} // namespace

TEST(AllocatorHandOver, TheHostsTableServesAfterCreateAndOursIsBackAfterClose) {
    TestHost host(ORBITA_LIBRARY);
    host.Create();
    // Taken after Create, which allocates from the host itself, so that only the growth for slot
    // 40 is counted.
    const size_t before = host::HostHeapReport().Allocations;
    host.Eval(Announce(40));
    EXPECT_GT(host::HostHeapReport().Allocations, before) << "the camera table came from the host";
    host.Close();
    const auto afterClose = host::HostHeapReport();
    host.Eval(Announce(40)); // exports still answer after Close; memory is the plug-in's own now
    EXPECT_EQ(host::HostHeapReport().Allocations, afterClose.Allocations);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
}

// Which table a second Create leaves in force after Close is seen in the framework's own
// test; here the host sees that the round trip keeps its heap and the device balanced.
TEST(AllocatorHandOver, ASecondCreateKeepsTheHeapAndTheDeviceBalanced) {
    TestHost host(ORBITA_LIBRARY);
    host.Create();
    host.Eval(Announce(3));
    host.Create();
    host.Eval(Announce(4));
    host.Close();
    EXPECT_EQ(host.LastError(), "");
    EXPECT_EQ(host.MessagesWithCode(HostMsgRemoveSlot).size(), 1u) << "slot 4 only: the second Create emptied the table";
    host.Close();
    // One reference is the test's and one the plug-in's; a reference leaked by the second Create
    // would make it 3.
    EXPECT_EQ(host.Device.Refs(), 2u) << "the second Create released the first reference";
    host.Unload();
    EXPECT_EQ(host::HostHeapReport().LiveBlocks, 0u);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
}

TEST(PluginLoading, EveryLoadStartsFromAFreshLibraryState) {
    for (int round = 0; round < 2; ++round) {
        // The host ends with each round, so the next one loads the library again and counts its
        // own messages from none.
        TestHost host(ORBITA_LIBRARY);
        host.Create();
        host.Eval(Announce(1));
        EXPECT_EQ(host.MessagesWithCode(HostMsgAddSlot).size(), 1u) << "round " << round;
    }
}

TEST(PluginLoading, AMissingExportIsNamed) {
    host::PluginLibrary library;
    std::string error;
    // The maths library loads but lacks the plug-in exports, so the error comes from the export
    // lookup. The same object is then used again after the failed load.
    EXPECT_FALSE(library.Load("libm.so.6", error));
    EXPECT_NE(error.find("has no export 'Create'"), std::string::npos) << error;
    EXPECT_FALSE(library.Load("/nonexistent/LINOVA.so", error));
    EXPECT_NE(error.find("cannot load plug-in"), std::string::npos) << error;
}
