// The allocator table in force. Every block a plug-in allocates or frees goes through it:
// the plug-in's built-in table from load until Create, the host's table after it.
// Containers use PluginAllocator<T>; the plug-ins' own classes derive from TPluginObject.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "HostAbi.h"

namespace framework {

// The plug-in's own table (malloc-based), in force until Create installs the host's.
const HostAllocatorTable &BuiltInAllocator();
// The table in force.
const HostAllocatorTable &AllocatorInForce();
void InstallAllocator(const HostAllocatorTable &table);
// True when the table in force is the built-in one, judged by its allocate and release
// entries (the rest of a table may legitimately differ).
bool BuiltInAllocatorInForce();

// Allocates through the table in force; throws std::bad_alloc when the host gives nothing.
void *PluginAllocate(std::size_t size);
void PluginRelease(void *block) noexcept;

template <typename T> struct PluginAllocator {
    using value_type = T;
    PluginAllocator() noexcept = default;
    template <typename U> PluginAllocator(const PluginAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T *>(PluginAllocate(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t) noexcept { PluginRelease(p); }
    template <typename U> bool operator==(const PluginAllocator<U> &) const noexcept { return true; }
};

template <typename T> using PluginVector = std::vector<T, PluginAllocator<T>>;
using PluginString = std::basic_string<char, std::char_traits<char>, PluginAllocator<char>>;

// Base of the plug-ins' own heap objects: new and delete go through the table in force.
struct TPluginObject {
    static void *operator new(std::size_t size) { return PluginAllocate(size); }
    static void operator delete(void *block) noexcept { PluginRelease(block); }
};

// Releases a container's storage (not just its elements), so that nothing allocated from
// the host's table outlives the moment it is given back.
template <typename Container> void ReleaseStorage(Container &c) noexcept {
    Container empty;
    c.swap(empty);
}

} // namespace framework
