#include "HostHeap.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace host {

namespace {

// Never destroyed: a plug-in still linked in may give its last blocks back while the
// program's statics are being torn down.
std::unordered_map<const void *, size_t> &Blocks() {
    static auto *blocks = new std::unordered_map<const void *, size_t>;
    return *blocks;
}
size_t Allocations = 0, Releases = 0, BadReleases = 0;
long FailAfter = -1;

// The entries are called from inside a plug-in: they never throw, and a failure is a
// null block, as the allocator contract has it.
void *HOSTABI_CALL HeapAllocate(size_t size) noexcept {
    if (FailAfter == 0) return nullptr;
    if (FailAfter > 0) --FailAfter;
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    try {
        Blocks().emplace(block, size);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    ++Allocations;
    return block;
}

intptr_t HOSTABI_CALL HeapRelease(void *block) noexcept {
    if (block == nullptr) return 0;
    auto it = Blocks().find(block);
    if (it == Blocks().end()) {
        ++BadReleases;
        return 0;
    }
    const size_t size = it->second;
    Blocks().erase(it);
    ++Releases;
    std::free(block);
    return static_cast<intptr_t>(size);
}

intptr_t HOSTABI_CALL HeapReleaseSized(void *block, size_t) noexcept { return HeapRelease(block); }

void *HOSTABI_CALL HeapAllocateZeroed(size_t size) noexcept {
    void *block = HeapAllocate(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void *HOSTABI_CALL HeapResize(void **block, size_t size) noexcept {
    if (block == nullptr) return nullptr;
    void *moved = HeapAllocate(size);
    if (moved == nullptr) return nullptr;
    if (*block != nullptr) {
        auto it = Blocks().find(*block);
        if (it != Blocks().end()) std::memcpy(moved, *block, it->second < size ? it->second : size);
        HeapRelease(*block);
    }
    *block = moved;
    return moved;
}

size_t HOSTABI_CALL HeapBlockSize(void *block) noexcept {
    auto it = Blocks().find(block);
    return it == Blocks().end() ? 0 : it->second;
}

void HOSTABI_CALL HeapStatus(HostHeapStatus *out) noexcept {
    if (out == nullptr) return;
    HeapReport r = HostHeapReport();
    out->TotalAllocated = r.LiveBytes;
    out->TotalFree = 0;
    out->BlockCount = r.LiveBlocks;
}

const HostAllocatorTable Table = {
    0, HeapAllocate, HeapRelease, HeapReleaseSized, HeapAllocateZeroed, HeapResize, HeapBlockSize,
    nullptr, nullptr, nullptr, HeapStatus, HeapStatus,
};

} // namespace

const HostAllocatorTable &HostHeapTable() { return Table; }

HeapReport HostHeapReport() {
    HeapReport r{};
    r.LiveBlocks = Blocks().size();
    for (const auto &b : Blocks()) r.LiveBytes += b.second;
    r.Allocations = Allocations;
    r.Releases = Releases;
    r.BadReleases = BadReleases;
    return r;
}

bool HostHeapOwns(const void *block) { return Blocks().count(block) != 0; }

void HostHeapFailAfter(long n) { FailAfter = n; }

void HostHeapReset() {
    for (auto &b : Blocks()) std::free(const_cast<void *>(b.first));
    Blocks().clear();
    Allocations = Releases = BadReleases = 0;
    FailAfter = -1;
}

} // namespace host
