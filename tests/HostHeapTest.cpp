// The accounting host heap that stage and the test hosts give the plug-ins.
#include <cstdint>

#include <gtest/gtest.h>

#include "HostHeap.h"

// The host heap's entries are called from inside the plug-ins: a failed allocation gives a
// null block, never an exception, and leaves no record of a block that was never given.
TEST(HostHeap, AnAllocationThatFailsGivesNullAndRecordsNothing) {
    host::HostHeapReset();
    const HostAllocatorTable &heap = host::HostHeapTable();
    const size_t tooLarge = SIZE_MAX - 0xFFFF; // more than any address space holds
    EXPECT_EQ(heap.Allocate(tooLarge), nullptr);
    EXPECT_EQ(heap.AllocateZeroed(tooLarge), nullptr);
    void *block = heap.Allocate(16);
    ASSERT_NE(block, nullptr);
    void *moved = block;
    EXPECT_EQ(heap.Resize(&moved, tooLarge), nullptr);
    EXPECT_EQ(moved, block) << "a failed resize keeps the block where it was";
    const host::HeapReport report = host::HostHeapReport();
    EXPECT_EQ(report.LiveBlocks, 1u);
    EXPECT_EQ(report.Allocations, 1u);
    EXPECT_FALSE(host::HostHeapOwns(nullptr));
    heap.Release(block);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
    host::HostHeapReset();
}
