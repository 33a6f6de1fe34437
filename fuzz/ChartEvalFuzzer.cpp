// Chart Eval fed with sequences of command blocks (handles drawn from those the plug-in
// returned, or garbage), interleaved with Go and Render, then Close and the leak checks.
//
// Input: a sequence of operations; each starts with a byte whose low two bits choose
//   0: a command block: a length byte, then that many bytes. When bit 7 of the first
//      byte is set and the block holds a handle field, bytes 2..5 become a handle the
//      plug-in returned, the one whose index byte 2 names (modulo their number: charts
//      and lines alike, so a command meets live handles of both kinds); a LoadLine text
//      names one of the prepared point files;
//   1: Go, the clock moving on by a 16-bit step (sometimes near the 32-bit wrap);
//   2: Render of a slot 0..3 (the first eight of an input);
//   3: a well-formed create command (chart, or line of a returned chart).
#include <unistd.h>

#include <fstream>

#include "ChartCommands.h"
#include "FuzzHost.h"

namespace {

std::string PointFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/chart-fuzz-XXXXXX";
        std::string f = std::string(mkdtemp(pattern)) + "/";
        std::ofstream(f + "a.txt", std::ios::binary) << "0\t0\tFF0000FF\r\n1\t1\t00FF00FF\r\n2\t-1\t0000FFFF\r\n";
        std::ofstream(f + "b.txt", std::ios::binary) << "1,5\t2\tFF\r\n3\t\t\r\n";
        std::ofstream(f + "c.txt", std::ios::binary) << "";
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::Reader in(data, size);
    fuzzing::Session session(PointFolder());
    std::vector<uint32_t> handles;
    uint32_t now = 0;
    constexpr int MaxRenders = 8;
    int renders = 0;
    for (int ops = 0; in.More() && ops < 200; ++ops) {
        const uint8_t op = in.Byte();
        switch (op & 3) {
        case 0: {
            std::vector<uint8_t> block = in.Bytes(in.Byte());
            if (block.size() >= ChartHandleReach && (op & 0x80) && !handles.empty())
                BlockPutU32(&block[ChartHandleAt], handles[block[ChartHandleAt] % handles.size()]);
            if (block.size() >= LoadLineMinLength && BlockGetU16(block.data()) == ccLoadLine) { // a prepared file
                const char *names[] = {"a.txt", "b.txt", "c.txt", "missing.txt"};
                block.resize(LoadLineFileAt);
                const std::string name = names[op >> 5 & 3];
                block.insert(block.end(), name.begin(), name.end());
                block.push_back(0);
            }
            session.Send(block);
            break;
        }
        case 1: fuzzing::StepClock(op, in, now); break;
        case 2:
            // A render of axes with the finest steps draws 20,000 ticks: a few renders an
            // input reach every drawing path without spending the run on tick after tick.
            if (++renders <= MaxRenders) Render(in.Byte() & 3);
            break;
        default: {
            std::vector<uint8_t> block;
            if ((op & 4) && !handles.empty()) {
                const uint32_t chart = handles[in.Byte() % handles.size()];
                block.assign(HandleOnlyLength, 0);
                BlockPutU16(block.data(), ccCreateLine);
                BlockPutU32(&block[ChartHandleAt], chart);
            } else {
                block.assign(CreateChartLength, 0);
                BlockPutU16(block.data(), ccCreateChart);
            }
            if (const uint32_t h = session.Send(block)) handles.push_back(h);
            break;
        }
        }
    }
    session.Finish();
    return 0;
}
