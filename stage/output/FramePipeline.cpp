#include "FramePipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include <pthread.h>

namespace host {

namespace {

// Runs one of the sink's calls. An exception (memory running out, say) fails the frame with
// its message instead of ending the process from an encoder thread.
template <class Call>
bool Guarded(Call call, std::string &error) {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    } catch (const std::exception &e) {
        error = e.what();
    }
    return false;
}

} // namespace

FramePipeline::FramePipeline(FrameSink &sink, unsigned encoders, size_t frameBytes)
    : Sink(sink), Limit(std::max<size_t>(1, std::min<size_t>(2 * encoders + 1, frameBytes > 0 ? FrameBudget / frameBytes
                                                                                              : ~size_t{0}))) {
    for (unsigned i = 0; i < encoders; ++i) {
        Threads.emplace_back([this] { Work(); });
        pthread_setname_np(Threads.back().native_handle(), "stage-encoder"); // as profilers and top show it
    }
}

FramePipeline::~FramePipeline() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    for (auto &t : Threads) t.join();
}

unsigned FramePipeline::DefaultEncoders() {
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<uint8_t> FramePipeline::Buffer() {
    std::lock_guard<std::mutex> hold(Lock);
    if (Spare.empty()) return {};
    std::vector<uint8_t> buffer = std::move(Spare.back());
    Spare.pop_back();
    return buffer;
}

void FramePipeline::Fail(uint64_t number, const std::string &error) {
    if (number >= FailedAt) return;
    FailedAt = number;
    FirstError = error.empty() ? "frame " + std::to_string(number) + " could not be written" : error;
}

void FramePipeline::LinkPrevious(Frame &frame) {
    frame.Previous = LastPutSize == frame.Rgba.size() ? LastPut : nullptr;
    frame.PreviousIndex = LastPutIndex;
    LastPut = frame.Rgba.data(), LastPutSize = frame.Rgba.size(), LastPutIndex = frame.Index;
}

void FramePipeline::Retire(std::vector<uint8_t> pixels) {
    if (!LastWritten.empty()) Spare.push_back(std::move(LastWritten));
    LastWritten = std::move(pixels);
}

bool FramePipeline::Put(Frame frame, std::string &error) {
    if (Threads.empty()) {
        // No encoder threads: the frame is encoded and written here and now.
        LinkPrevious(frame);
        if (!Failed() && !(Timed([&] { return Sink.Encode(frame, error); }, EncodeSeconds, error) &&
                           Timed([&] { return Sink.Write(frame, error); }, WriteSeconds, error)))
            Fail(Handed, error);
        ++Handed, ++WrittenCount;
        error = FirstError;
        std::lock_guard<std::mutex> hold(Lock);
        Retire(std::move(frame.Rgba));
        return !Failed();
    }
    if (!WaitForRoom(error)) return false;
    std::unique_lock<std::mutex> hold(Lock);
    LinkPrevious(frame);
    ToEncode.emplace_back(Handed++, std::move(frame));
    hold.unlock();
    Changed.notify_all();
    return true;
}

template <class Call> bool FramePipeline::Timed(Call call, double &seconds, std::string &error) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Guarded(call, error);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> hold(Lock);
    seconds += took;
    return ok;
}

bool FramePipeline::WaitForRoom(std::string &error) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(Lock);
    // Without encoder threads every frame is written in Put: there is always room.
    if (!Threads.empty()) Changed.wait(hold, [this] { return Failed() || Handed - WrittenCount < Limit; });
    WaitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Failed()) error = FirstError;
    return !Failed();
}

bool FramePipeline::Finish(std::string &error) {
    std::unique_lock<std::mutex> hold(Lock);
    // Every frame before a failed one is still written; those after it are dropped.
    Changed.wait(hold, [this] { return WrittenCount >= std::min(Handed, FailedAt); });
    if (Failed()) error = FirstError;
    return !Failed();
}

void FramePipeline::Work() {
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        Changed.wait(hold, [this] { return Stopping || !ToEncode.empty(); });
        if (ToEncode.empty()) return; // stopping with nothing left
        auto [number, frame] = std::move(ToEncode.front());
        ToEncode.pop_front();
        // Frames are taken in order, so once this one is dropped no frame after it is being
        // encoded (and reading its pixels).
        if (number > FailedAt || Stopping) continue; // dropped unwritten
        hold.unlock();
        std::string error;
        Frame &current = frame; // clang before 16 cannot capture a structured binding in a lambda
        const bool encoded = Timed([&] { return Sink.Encode(current, error); }, EncodeSeconds, error);
        hold.lock();
        if (!encoded) {
            Fail(number, error);
            // The next frame may be reading these pixels on another encoder right now.
            Unwritten.push_back(std::move(frame.Rgba));
            Changed.notify_all();
            continue;
        }
        Encoded.emplace(number, std::move(frame));
        // One thread writes at a time, every frame whose turn has come.
        while (!Writing && !Encoded.empty() && Encoded.begin()->first == WrittenCount && WrittenCount < FailedAt) {
            Frame next = std::move(Encoded.begin()->second);
            Encoded.erase(Encoded.begin());
            Writing = true;
            hold.unlock();
            const bool wrote = Timed([&] { return Sink.Write(next, error); }, WriteSeconds, error);
            hold.lock();
            Writing = false;
            if (!wrote) Fail(WrittenCount, error);
            ++WrittenCount;
            Retire(std::move(next.Rgba));
            Changed.notify_all();
        }
    }
}

} // namespace host
