// An accounting allocator table for hosts: counts blocks, catches releases of blocks
// it never gave, and reports what is left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HostAbi.h"

namespace host {

struct HeapReport {
    size_t LiveBlocks;
    size_t LiveBytes;
    size_t Allocations;
    size_t Releases;
    size_t BadReleases; // releases of blocks this heap did not give or gave back already
};

const HostAllocatorTable &HostHeapTable();
HeapReport HostHeapReport();
bool HostHeapOwns(const void *block);
// Makes Allocate fail (return null) after `n` more successful allocations; -1: never.
void HostHeapFailAfter(long n);
void HostHeapReset();

} // namespace host
