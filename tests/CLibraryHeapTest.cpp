// After Create the chart plug-in takes every block from the host's table, failures included.
// This host counts what the process takes from the C library's malloc family, apart from
// what the host itself takes (its table's entries and its callback run as the host), while
// a command runs in the plug-in.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ChartCommands.h"
#include "TempFolder.h"
#include "TestHost.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

bool Counting = false;
int HostDepth = 0;  // inside the host's own code, whose allocations are its own affair
size_t CLibraryBlocks = 0;

void Note() {
    if (Counting && HostDepth == 0) ++CLibraryBlocks;
}

} // namespace

// The C library's allocation entry points, counted; the process (and the plug-in, which
// binds to these names) takes its memory through them.
extern "C" void *malloc(size_t size) noexcept {
    Note();
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size) noexcept {
    Note();
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *block, size_t size) noexcept {
    Note();
    return __libc_realloc(block, size);
}
extern "C" void *memalign(size_t alignment, size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}
extern "C" void *aligned_alloc(size_t alignment, size_t size) noexcept {
    Note();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void **to, size_t alignment, size_t size) noexcept {
    Note();
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *to = block;
    return 0;
}
extern "C" void free(void *block) noexcept { __libc_free(block); }

using namespace testing_host;

namespace {

// Runs the host's own code uncounted.
struct THostSide {
    THostSide() { ++HostDepth; }
    ~THostSide() { --HostDepth; }
};

HostAllocatorTable Heap; // the test host's table, which the entries below pass on to

void *HOSTABI_CALL Allocate(size_t size) {
    THostSide host;
    return Heap.Allocate(size);
}
intptr_t HOSTABI_CALL Release(void *block) {
    THostSide host;
    return Heap.Release(block);
}
intptr_t HOSTABI_CALL ReleaseSized(void *block, size_t size) {
    THostSide host;
    return Heap.ReleaseSized(block, size);
}
void *HOSTABI_CALL AllocateZeroed(size_t size) {
    THostSide host;
    return Heap.AllocateZeroed(size);
}
void *HOSTABI_CALL Resize(void **block, size_t size) {
    THostSide host;
    return Heap.Resize(block, size);
}
size_t HOSTABI_CALL BlockSize(void *block) {
    THostSide host;
    return Heap.BlockSize(block);
}
void HOSTABI_CALL Answer(uintptr_t userData, const uint8_t *message, void *reply) {
    THostSide host;
    TestHost::Callback(userData, message, reply);
}

HostAllocatorTable CountedHostTable() {
    Heap = host::HostHeapTable();
    HostAllocatorTable t = Heap;
    t.Allocate = Allocate;
    t.Release = Release;
    t.ReleaseSized = ReleaseSized;
    t.AllocateZeroed = AllocateZeroed;
    t.Resize = Resize;
    t.BlockSize = BlockSize;
    return t;
}

uint32_t HandleOf(const Reply &r) {
    uint32_t h = 0;
    if (r.Data.size() >= 4) std::memcpy(&h, r.Data.data(), 4);
    return h;
}

} // namespace

TEST(CLibraryHeap, TheCountReachesWhatThePluginBindsTo) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "malloc"), reinterpret_cast<void *>(&malloc))
        << "the plug-in's malloc is not this host's counted one";
    Counting = true;
    void *block = std::malloc(16);
    Counting = false;
    std::free(block);
    EXPECT_EQ(CLibraryBlocks, 1u);
    CLibraryBlocks = 0;
}

// A file that is there but cannot be opened (a socket), a folder and a missing file: the
// command ends with its message and takes nothing from the C library.
TEST(CLibraryHeap, AFailedOpenTakesNothingFromTheCLibrary) {
    testing_files::TempFolder folder("linova-c-heap");
    const testing_files::BoundSocket socket(folder.Path + "sock");
    ASSERT_EQ(mkdir((folder.Path + "sub").c_str(), 0755), 0);

    TestHost host(LINOVA_LIBRARY);
    host.BasePath = folder.Path;
    host.Create(CountedHostTable(), Answer);
    const uint32_t line = HandleOf(host.Eval(cmd::CreateLine(HandleOf(host.Eval(cmd::CreateChart())))));
    ASSERT_NE(line, 0u);
    const struct {
        const char *Name, *Error;
    } cases[] = {{"sock", "Unable to open file \""}, {"sub", "No point file at \""}, {"missing.txt", "No point file at \""}};
    for (const auto &c : cases) {
        const Bytes block = cmd::LoadLine(line, c.Name);
        EvalResult result{nullptr, 0};
        CLibraryBlocks = 0;
        Counting = true;
        host.EvalRaw(block.data(), static_cast<int32_t>(block.size()) - 1, result);
        Counting = false;
        EXPECT_EQ(CLibraryBlocks, 0u) << c.Name;
        const std::string error = *c.Error ? c.Error + folder.Path + c.Name + "\"" : "";
        EXPECT_EQ(host.LastError(), error) << c.Name;
    }
    host.Close();
}
