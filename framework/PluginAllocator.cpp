/*
 * Routes the plug-in's allocations and frees through one replaceable table, InForce, which starts
 * as a malloc-based one. PluginAllocate and PluginRelease read it at each call, so blocks must be
 * released before a table with a different heap is installed.
 */
#include "PluginAllocator.h"

#include <cstdlib>
#include <cstring>

namespace framework {

namespace {

// malloc(0) may return null, which PluginAllocate would report as bad_alloc; asking for one byte
// avoids that.
void *HOSTABI_CALL OwnAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
intptr_t HOSTABI_CALL OwnRelease(void *block) {
    std::free(block);
    return 0;
}
intptr_t HOSTABI_CALL OwnReleaseSized(void *block, size_t size) {
    std::free(block);
    return static_cast<intptr_t>(size);
}
void *HOSTABI_CALL OwnAllocateZeroed(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }
// When realloc fails the old block stays valid, so *block is left alone and the caller still owns
// it.
void *HOSTABI_CALL OwnResize(void **block, size_t size) {
    void *moved = std::realloc(*block, size == 0 ? 1 : size);
    if (moved != nullptr) *block = moved;
    return moved;
}
size_t HOSTABI_CALL OwnBlockSize(void *) { return 0; }
void HOSTABI_CALL OwnHeapStatus(HostHeapStatus *out) {
    if (out != nullptr) std::memset(out, 0, sizeof *out);
}

const HostAllocatorTable OwnTable = {
    0, OwnAllocate, OwnRelease, OwnReleaseSized, OwnAllocateZeroed, OwnResize, OwnBlockSize,
    nullptr, nullptr, nullptr, OwnHeapStatus, OwnHeapStatus,
};

// A copy, so the table passed to InstallAllocator need not outlive the call, though its functions
// must stay callable.
HostAllocatorTable InForce = OwnTable;

} // namespace

const HostAllocatorTable &BuiltInAllocator() { return OwnTable; }
const HostAllocatorTable &AllocatorInForce() { return InForce; }
void InstallAllocator(const HostAllocatorTable &table) { InForce = table; }

bool BuiltInAllocatorInForce() {
    return InForce.Allocate == OwnTable.Allocate && InForce.Release == OwnTable.Release;
}

void *PluginAllocate(std::size_t size) {
    void *block = InForce.Allocate != nullptr ? InForce.Allocate(size) : nullptr;
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void PluginRelease(void *block) noexcept {
    if (block != nullptr && InForce.Release != nullptr) InForce.Release(block);
}

} // namespace framework
