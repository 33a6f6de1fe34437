// The host contract shared by both plug-ins, driven through the test host.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TestHost.h"

using namespace testing_host;

namespace {

struct PluginCase {
    const char *Name;
    const char *Library;
    int AttachMessages;   // HostMsgAttach sent by Create
    int32_t NoReplyCount; // EvalResult.Count when a command gives no reply
};

void PrintTo(const PluginCase &c, std::ostream *os) { *os << c.Name; }

const PluginCase Chart{"chart", LINOVA_LIBRARY, 1, 0};
const PluginCase Camera{"camera", ORBITA_LIBRARY, 2, -1};

class Contract : public ::testing::TestWithParam<PluginCase> {
  protected:
    TestHost Host{GetParam().Library};
};

Bytes B(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

} // namespace

INSTANTIATE_TEST_SUITE_P(BothPlugins, Contract, ::testing::Values(Chart, Camera),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_P(Contract, CreateAttachesThenAsksForTheView) {
    Host.Create(7, 0x1234);
    std::vector<Bytes> expected{B({0x0C, 0, 7, 0, 0, 0, 1, 0})};
    if (GetParam().AttachMessages == 2) expected.push_back(B({0x0C, 0, 7, 0, 0, 0, 2, 0}));
    expected.push_back(B({0x0D, 0}));
    EXPECT_EQ(Host.Messages, expected);
    for (uintptr_t user : Host.UserDataSeen) EXPECT_EQ(user, 0x1234u);
}

TEST_P(Contract, AttachAndGetViewAreSentEvenWithUserDataZero) {
    Host.Create(-2, 0);
    ASSERT_EQ(Host.Messages.size(), static_cast<size_t>(GetParam().AttachMessages + 1));
    EXPECT_EQ(Host.Messages[0], B({0x0C, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0}));
    for (uintptr_t user : Host.UserDataSeen) EXPECT_EQ(user, 0u);
}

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
    const uint8_t bytes[2] = {0xE7, 0x03}; // code 999
    const bool chart = GetParam().NoReplyCount == 0;
    for (int32_t lastIndex : {-1, 0}) {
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

TEST_P(Contract, AHostWithoutMemoryGetsAFailureMessageNotACrash) {
    host::HostHeapFailAfter(0);
    Host.Create();
    EXPECT_EQ(Host.LastError(), "Out of memory");
    host::HostHeapFailAfter(-1);
}

TEST_P(Contract, AHostThatGivesNoViewRecordDoesNotCrashThePlugin) {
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
        std::string name = s.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name.rfind("__", 0) == 0 || name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 ||
            name.rfind("_edata", 0) == 0 || name.rfind("_end", 0) == 0)
            continue; // toolchain and sanitizer runtime symbols, not ours
        names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"Close", "Create", "Eval", "Go", "LastError", "Msg", "Render"}));
}

// ---- allocator hand-over, observed through the camera table's growth ----

namespace {
Bytes Announce(uint16_t slot) { return Block(2).U16(slot); }
} // namespace

TEST(AllocatorHandOver, TheHostsTableServesAfterCreateAndOursIsBackAfterClose) {
    TestHost host(ORBITA_LIBRARY);
    host.Create();
    const size_t before = host::HostHeapReport().Allocations;
    host.Eval(Announce(40));
    EXPECT_GT(host::HostHeapReport().Allocations, before) << "the camera table came from the host";
    host.Close();
    const auto afterClose = host::HostHeapReport();
    host.Eval(Announce(40)); // exports still answer after Close; memory is the plug-in's own now
    EXPECT_EQ(host::HostHeapReport().Allocations, afterClose.Allocations);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
}

TEST(AllocatorHandOver, ASecondCreateSavesTheHostsTableWhichCloseThenPutsBack) {
    TestHost host(ORBITA_LIBRARY);
    host.Create();
    host.Create();
    host.Close();
    const size_t before = host::HostHeapReport().Allocations;
    host.Eval(Announce(3));
    EXPECT_GT(host::HostHeapReport().Allocations, before) << "the host's table is still in force";
    host.Close();
    EXPECT_EQ(host.Device.Refs(), 2u) << "the second Create released the first reference";
    host.Unload();
    EXPECT_EQ(host::HostHeapReport().LiveBlocks, 0u);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
}

TEST(PluginLoading, EveryLoadStartsFromAFreshLibraryState) {
    for (int round = 0; round < 2; ++round) {
        TestHost host(ORBITA_LIBRARY);
        host.Create();
        host.Eval(Announce(1));
        EXPECT_EQ(host.MessagesWithCode(HostMsgAddSlot).size(), 1u) << "round " << round;
    }
}

TEST(PluginLoading, AMissingExportIsNamed) {
    host::PluginLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load("libm.so.6", error));
    EXPECT_NE(error.find("has no export 'Create'"), std::string::npos) << error;
    EXPECT_FALSE(library.Load("/nonexistent/LINOVA.so", error));
    EXPECT_NE(error.find("cannot load plug-in"), std::string::npos) << error;
}
