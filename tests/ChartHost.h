// Test helpers for the chart plug-in: command blocks built field by field and a host
// fixture that reads charts back from the vertex buffers and calls they produce.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChartCommands.h"

namespace testing_host {

// The buffers a chart creates, in creation order.
struct ChartBuffers {
    int XAxis, YAxis, Background, Tick;
};

class ChartHost : public ::testing::Test {
  protected:
    ChartHost() { Host.Create(); }

    uint32_t HandleOf(const Reply &r) {
        EXPECT_EQ(r.Count, 8);
        EXPECT_EQ(r.Data.size(), 8u);
        uint32_t h = 0;
        if (r.Data.size() >= 4) std::memcpy(&h, r.Data.data(), 4);
        return h;
    }
    uint32_t NewChart() {
        const int first = static_cast<int>(Host.Device.Buffers.size()) + 1;
        const uint32_t h = HandleOf(Host.Eval(cmd::CreateChart()));
        Charts[h] = {first, first + 1, first + 2, first + 3};
        return h;
    }
    uint32_t NewLine(uint32_t chart) {
        const int clip = static_cast<int>(Host.Device.Buffers.size()) + 1;
        const uint32_t h = HandleOf(Host.Eval(cmd::CreateLine(chart)));
        ClipBuffers[h] = clip;
        return h;
    }
    std::vector<Vertex> Vertices(int bufferId) const {
        const auto &bytes = Host.Device.Buffers.at(bufferId - 1)->Bytes;
        std::vector<Vertex> v(bytes.size() / 16);
        std::memcpy(v.data(), bytes.data(), v.size() * 16);
        return v;
    }
    std::vector<Vertex> Background(uint32_t chart) { return Vertices(Charts.at(chart).Background); }
    std::vector<Vertex> XAxis(uint32_t chart) { return Vertices(Charts.at(chart).XAxis); }
    std::vector<Vertex> YAxis(uint32_t chart) { return Vertices(Charts.at(chart).YAxis); }
    std::vector<Vertex> Clip(uint32_t line) { return Vertices(ClipBuffers.at(line)); }
    // Plot rectangle read back from the background quad: top, left, right, bottom, z.
    std::array<float, 5> Plot(uint32_t chart) {
        const auto v = Background(chart);
        return {v[0].Y, v[0].X, v[1].X, v[2].Y, v[0].Z};
    }
    // The world matrix of a visible line with points, as the next render sets it.
    std::vector<std::string> RenderCalls(int32_t slot) {
        Host.Device.ClearRecord();
        Host.Render(slot);
        return Host.Device.Calls;
    }
    std::vector<std::string> CallsStartingWith(const std::vector<std::string> &calls, const std::string &prefix) {
        std::vector<std::string> out;
        for (const auto &c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    size_t LiveBlocks() const { return host::HostHeapReport().LiveBlocks; }

    TestHost Host{LINOVA_LIBRARY};
    std::map<uint32_t, ChartBuffers> Charts;
    std::map<uint32_t, int> ClipBuffers;
};

} // namespace testing_host

