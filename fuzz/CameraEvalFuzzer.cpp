// Camera Eval fed with command blocks, interleaved with Go and Render, then Close and
// the leak checks. Input: operations as in the chart's fuzzer: 0 a block (length byte,
// bytes), 1 Go (16-bit step, or near the 32-bit wrap), 2 Render of a slot 0..7.
#include "CameraCommands.h"
#include "FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::Reader in(data, size);
    fuzzing::Session session;
    uint32_t now = 0;
    for (int ops = 0; in.More() && ops < 200; ++ops) {
        const uint8_t op = in.Byte();
        switch (op % 3) {
        case 0: {
            std::vector<uint8_t> block = in.Bytes(in.Byte());
            // Keep most slot numbers below 256: every Go walks the whole slot table, and an
            // input that once names slot 65,535 spends its time walking it. One block in
            // eight keeps the slot it names.
            const bool anySlot = (op & 0xE0) == 0x60;
            if (block.size() >= CameraSlotLength && !anySlot && (BlockGetU16(block.data()) == ccAnnounceCamera || BlockGetU16(block.data()) == ccWithdrawCamera))
                block[CameraSlotAt + 1] = 0;
            if (block.size() == MoveCameraWithSlotLength && !anySlot) block[MoveCameraSlotAt + 1] = 0;
            session.Send(block);
            break;
        }
        case 1: fuzzing::StepClock(op, in, now); break;
        default: Render(in.Byte() & 7); break;
        }
    }
    session.Finish();
    return 0;
}
