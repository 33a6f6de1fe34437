// The frame pipeline: frames encoded on several threads come out in order, few at a time,
// and the first failure stops it with its message.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FramePipeline.h"

using namespace host;

namespace {

// Encodes a frame as its pixels' sum and the first pixel byte of the frame before it, after
// a delay that shrinks with the index, so later frames finish encoding first; records what
// Write sees.
class SlowSink final : public FrameSink {
  public:
    unsigned FailEncodeAt = ~0u, FailWriteAt = ~0u, ThrowEncodeAt = ~0u, ThrowWriteAt = ~0u;
    std::vector<unsigned> WrittenOrder;
    std::vector<uint8_t> WrittenBytes;
    std::vector<int> WrittenPrevious; // -1: no frame before
    std::atomic<int> Encoding{0}, MostEncoding{0};
    std::set<const uint8_t *> Buffers; // the pixel buffers written frames came in

    bool Encode(Frame &frame, std::string &error) override {
        const int now = ++Encoding;
        for (int seen = MostEncoding; now > seen && !MostEncoding.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (20 - frame.Index % 20)));
        --Encoding;
        if (frame.Index == ThrowEncodeAt) throw std::bad_alloc();
        if (frame.Index == FailEncodeAt) {
            error = "frame " + std::to_string(frame.Index) + " cannot be encoded";
            return false;
        }
        frame.Bytes.assign(1, static_cast<uint8_t>(frame.Rgba.at(0) + frame.Rgba.at(1)));
        frame.Bytes.push_back(frame.Previous != nullptr ? 1 : 0);
        frame.Bytes.push_back(frame.Previous != nullptr ? frame.Previous[0] : 0);
        return true;
    }
    bool Write(Frame &frame, std::string &error) override {
        if (frame.Index == ThrowWriteAt) throw std::runtime_error("the disk went away");
        if (frame.Index == FailWriteAt) {
            error = "frame " + std::to_string(frame.Index) + " cannot be written";
            return false;
        }
        WrittenOrder.push_back(frame.Index);
        Buffers.insert(frame.Rgba.data());
        WrittenBytes.push_back(frame.Bytes.at(0));
        WrittenPrevious.push_back(frame.Bytes.at(1) != 0 ? frame.Bytes.at(2) : -1);
        return true;
    }
    bool Finish(std::string &) override { return true; }
    std::string Written() const override { return ""; }
};

struct Outcome {
    bool PutOk = true, FinishOk = false;
    std::string Error;
};

// Hands `frames` frames over as stage does: waits for room, then takes a buffer for the
// frame's pixels.
Outcome Play(SlowSink &sink, unsigned encoders, unsigned frames, size_t frameBytes = 0) {
    FramePipeline pipeline(sink, encoders, frameBytes);
    Outcome run;
    for (unsigned k = 0; k < frames && run.PutOk; ++k) {
        Frame frame;
        if (!pipeline.WaitForRoom(run.Error)) {
            run.PutOk = false;
            break;
        }
        frame.Rgba = pipeline.Buffer();
        frame.Rgba.assign(8, static_cast<uint8_t>(k));
        frame.Rgba[1] = 1;
        frame.Index = k;
        run.PutOk = pipeline.Put(std::move(frame), run.Error);
    }
    run.FinishOk = pipeline.Finish(run.Error);
    return run;
}

} // namespace

// Each frame's Encode sees the pixels of the frame before it, though the frames finish
// encoding in reverse order and buffers are reused.
TEST(FramePipelineTest, FramesAreWrittenInOrderWithTheirOwnBytes) {
    for (unsigned encoders : {0u, 1u, 3u}) {
        SlowSink sink;
        const Outcome run = Play(sink, encoders, 60);
        ASSERT_TRUE(run.PutOk && run.FinishOk) << run.Error;
        ASSERT_EQ(sink.WrittenOrder.size(), 60u) << encoders << " encoders";
        for (unsigned k = 0; k < 60; ++k) {
            EXPECT_EQ(sink.WrittenOrder[k], k) << encoders << " encoders";
            EXPECT_EQ(sink.WrittenBytes[k], static_cast<uint8_t>(k + 1)) << encoders << " encoders";
            EXPECT_EQ(sink.WrittenPrevious[k], static_cast<int>(k) - 1) << "frame " << k << ", " << encoders << " encoders";
        }
        EXPECT_LE(sink.MostEncoding, static_cast<int>(std::max(encoders, 1u)));
        if (encoders == 3) {
            EXPECT_GT(sink.MostEncoding, 1) << "frames are encoded side by side";
        }
    }
}

// Frames as large as the pipeline's memory budget go one at a time, whatever the number of
// encoders: one frame is encoded while the next is drawn, and two frames' pixels are all
// the memory they take (the last one written stays for the next frame's encoder).
TEST(FramePipelineTest, FramesAsLargeAsTheBudgetGoOneAtATimeInTwoBuffers) {
    SlowSink sink;
    const Outcome run = Play(sink, 3, 30, FramePipeline::FrameBudget);
    ASSERT_TRUE(run.PutOk && run.FinishOk) << run.Error;
    ASSERT_EQ(sink.WrittenOrder.size(), 30u);
    for (unsigned k = 0; k < 30; ++k) {
        EXPECT_EQ(sink.WrittenOrder[k], k);
        EXPECT_EQ(sink.WrittenPrevious[k], static_cast<int>(k) - 1) << "frame " << k;
    }
    EXPECT_EQ(sink.MostEncoding, 1);
    EXPECT_EQ(sink.Buffers.size(), 2u);
}

// A sink that throws fails its frame like one that returns false: the process goes on.
TEST(FramePipelineTest, TheFirstFailureStopsThePipelineWithItsMessage) {
    struct Case {
        unsigned FailEncodeAt, FailWriteAt, ThrowEncodeAt, ThrowWriteAt;
        const char *Message;
    };
    const unsigned no = ~0u;
    for (const Case &c : {Case{7, no, no, no, "frame 7 cannot be encoded"}, Case{no, 7, no, no, "frame 7 cannot be written"},
                          Case{no, no, 7, no, "out of memory"}, Case{no, no, no, 7, "the disk went away"}}) {
        for (unsigned encoders : {0u, 2u}) {
            SlowSink sink;
            sink.FailEncodeAt = c.FailEncodeAt, sink.FailWriteAt = c.FailWriteAt;
            sink.ThrowEncodeAt = c.ThrowEncodeAt, sink.ThrowWriteAt = c.ThrowWriteAt;
            const Outcome run = Play(sink, encoders, 200);
            EXPECT_FALSE(run.FinishOk);
            EXPECT_FALSE(run.PutOk) << "the frames after it are refused";
            EXPECT_EQ(run.Error, c.Message);
            ASSERT_EQ(sink.WrittenOrder.size(), 7u) << c.Message << ", " << encoders << " encoders";
            for (unsigned k = 0; k < 7; ++k) EXPECT_EQ(sink.WrittenOrder[k], k);
        }
    }
}
