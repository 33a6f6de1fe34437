// Frames from the drawing thread to a sink through encoder threads: the thread that owns
// the GL context hands each read-back frame over and draws the next one while encoders
// work. Frames are encoded by any encoder, several at once, and written in the order they
// were handed over. At most a few frames are in flight, so memory stays bounded. A failed
// frame stops the pipeline: the frames before it are still written, those after it are not,
// and its error is what Put and Finish report. Each frame's Encode may read the pixels of
// the frame handed over before it (Frame::Previous): a frame's pixel buffer is reused only
// once the frame after it is written, so no encoder waits for another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageOutput.h"

namespace host {

class FramePipeline {
  public:
    // `encoders` threads; 0 encodes and writes on the calling thread, in Put. Frames of
    // `frameBytes` pixels each: at most 2 * encoders + 1 of them are in flight, and fewer
    // when those would take more than FrameBudget (at 4K, one).
    FramePipeline(FrameSink &sink, unsigned encoders, size_t frameBytes = 0);
    static constexpr size_t FrameBudget = size_t{48} << 20;
    ~FramePipeline();
    FramePipeline(const FramePipeline &) = delete;
    FramePipeline &operator=(const FramePipeline &) = delete;

    // A pixel buffer for the next frame, reusing the memory of frames already written.
    std::vector<uint8_t> Buffer();
    // Waits until a frame can be handed over without waiting. False, with the error that
    // stopped it, once any frame failed. A caller that waits here before reading a frame
    // back takes its Buffer after the frame before it is written: one frame's pixels less.
    bool WaitForRoom(std::string &error);
    // Hands a frame over; waits while the pipeline is full. False, with the error that
    // stopped it, once any frame failed.
    bool Put(Frame frame, std::string &error);
    // Waits until every frame handed over is written. False, with the first error.
    bool Finish(std::string &error);

    // The encoder threads to use on this machine: one a core, at least one.
    static unsigned DefaultEncoders();
    // Seconds Put spent waiting for room.
    double Waited() const { return WaitSeconds; }
    // Seconds the sink's Encode and Write took, summed over frames (on any thread).
    double EncodeTime() const { return EncodeSeconds; }
    double WriteTime() const { return WriteSeconds; }

  private:
    void Work();
    bool Failed() const { return FailedAt != NoFailure; }
    // Notes that frame `number` failed; the earliest failed frame's error is the one kept.
    void Fail(uint64_t number, const std::string &error);
    // Points `frame` at the pixels of the frame handed over before it.
    void LinkPrevious(Frame &frame);
    // Takes the pixels of a written frame; those of the frame before it become reusable.
    void Retire(std::vector<uint8_t> pixels);

    FrameSink &Sink;
    const size_t Limit; // frames in flight at most
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::pair<uint64_t, Frame>> ToEncode;
    std::map<uint64_t, Frame> Encoded; // waiting for their turn to be written
    std::vector<std::vector<uint8_t>> Spare;
    // The last written frame's pixels, kept until the frame after it is written (its Encode
    // reads them); frames that were never written, kept until the encoders stop.
    std::vector<uint8_t> LastWritten;
    std::vector<std::vector<uint8_t>> Unwritten;
    const uint8_t *LastPut = nullptr; // pixels of the frame handed over last
    size_t LastPutSize = 0;
    unsigned LastPutIndex = 0;
    uint64_t Handed = 0, WrittenCount = 0;
    bool Writing = false, Stopping = false;
    static constexpr uint64_t NoFailure = ~uint64_t{0};
    uint64_t FailedAt = NoFailure;
    std::string FirstError;
    double WaitSeconds = 0, EncodeSeconds = 0, WriteSeconds = 0;
    // Runs the sink's Encode or Write, adding its time to `seconds` (under the lock).
    template <class Call> bool Timed(Call call, double &seconds, std::string &error);
    std::vector<std::thread> Threads;
};

} // namespace host
