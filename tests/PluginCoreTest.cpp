// The framework's attachment to a host, on its own: which allocator table is in force
// after Create, a second Create and Close, and when objects may exist.
#include <cstdlib>

#include <gtest/gtest.h>

#include "PluginAllocator.h"
#include "PluginCore.h"

using namespace framework;

// The framework on its own has no plug-in to define the library's state record.
framework::TPluginState TestState;
framework::TPluginState &framework::State = TestState;

namespace {

void *HOSTABI_CALL HostAllocate(size_t size) { return std::malloc(size); }
intptr_t HOSTABI_CALL HostRelease(void *block) {
    std::free(block);
    return 0;
}

HostAllocatorTable HostTable() {
    HostAllocatorTable t = BuiltInAllocator();
    t.Allocate = HostAllocate;
    t.Release = HostRelease;
    return t;
}

bool HostTableInForce() { return AllocatorInForce().Allocate == HostAllocate; }

} // namespace

TEST(Attachment, ASecondCreateSavesTheHostsTableWhichCloseThenPutsBack) {
    const HostAllocatorTable host = HostTable();
    EXPECT_FALSE(Attached()) << "nothing is attached at load";
    AttachToHost(1, nullptr, nullptr, &host, 1);
    EXPECT_TRUE(Attached());
    EXPECT_TRUE(HostTableInForce());
    AttachToHost(1, nullptr, nullptr, &host, 1);
    GiveBackAllocator();
    EXPECT_FALSE(Attached()) << "Close ends the attachment";
    EXPECT_TRUE(HostTableInForce()) << "the second Create saved the host's table";
    GiveBackAllocator(); // a second give-back finds the saved table in force and keeps it
    // A fresh attachment after Close saves what is in force and gives it back again.
    AttachToHost(1, nullptr, nullptr, &host, 1);
    State.SavedAllocator = BuiltInAllocator();
    GiveBackAllocator();
    EXPECT_TRUE(BuiltInAllocatorInForce());
    State.Channel.ReleaseBuffer();
}
