// The camera plug-in: slots, eased moves, applying cameras, withdrawal and Close.
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include <linova/CameraCommands.h>

#include "TestHost.h"
#include "ViewRecord.h"

using namespace testing_host;

namespace {

using Vec = std::array<float, 3>;

// A default MoveSpec leads to where a new slot already stands: eye (0, 0, -1), look-at (0, 0, 0),
// a right-angle view and 4:3. Each test therefore sets just the fields whose effect it checks.
struct MoveSpec {
    Vec Eye{0, 0, -1};
    Vec Look{0, 0, 1}; // look direction: look-at minus eye
    Vec Up{0, 1, 0};
    float FieldOfView = 1.5707964f;
    float Aspect = 4.0f / 3.0f;
    uint8_t Ease = 0;
    uint32_t Duration = 1000;
    std::optional<uint16_t> Slot; // present: the 53-byte form
};

// The order of the appends is the command's layout. Two bytes of code, eleven floats (44), one
// byte of ease and four of duration make 51 bytes; a slot adds two more at the end, so the block's
// length alone tells the forms apart.
Bytes Move(const MoveSpec &m) {
    Block b(ccMoveCamera);
    for (float v : m.Eye) b.F32(v);
    for (float v : m.Look) b.F32(v);
    for (float v : m.Up) b.F32(v);
    b.F32(m.FieldOfView).F32(m.Aspect).U8(m.Ease).U32(m.Duration);
    if (m.Slot) b.U16(*m.Slot);
    return b;
}

// Four bytes: the code, then the slot, each 16 bits wide.
Bytes SlotCommand(uint16_t code, uint16_t slot) { return Block(code).U16(slot); }

Vec Eye(const HostView &v) { return {v.Eye[0], v.Eye[1], v.Eye[2]}; }
// The host view holds a look-at point, while MoveSpec.Look is a direction, so the expected value
// is the eye plus the direction.
Vec LookAt(const HostView &v) { return {v.LookAt[0], v.LookAt[1], v.LookAt[2]}; }

// Walks the 16 elements row by row, so element 12 is the first of the last row, where the
// translation lies.
void ExpectNear(const float *actual, const std::array<double, 16> &expected, double tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

void ExpectVec(const Vec &actual, const Vec &expected) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(actual[c], expected[c]) << "component " << c;
}

// Each test gets its own plug-in and host, already through Create. Tests that need another
// viewport or other Create arguments use plain TEST with a host of their own.
class CameraTest : public ::testing::Test {
  protected:
    CameraTest() { Host.Create(); }
    int TransformCalls() const {
        int n = 0;
        // With start position 0, rfind can match only at the beginning of the call's text, so this
        // is a prefix test. Applying one camera adds two such calls, view and projection, counted
        // since the last ClearRecord.
        for (const auto &c : Host.Device.Calls) n += c.rfind("SetTransform", 0) == 0;
        return n;
    }
    TestHost Host{ORBITA_LIBRARY};
};

} // namespace

// With no slot in the table there is no slot 0 for Go to apply. The view is compared byte by byte,
// so a write to any of its fields would show.
TEST_F(CameraTest, GoBeforeAnyCommandTouchesNothingAndIsDone) {
    const HostView before = Host.View;
    Host.Device.ClearRecord();
    EXPECT_TRUE(Host.Go(100));
    EXPECT_EQ(TransformCalls(), 0);
    EXPECT_EQ(std::memcmp(&before, &Host.View, sizeof before), 0);
}

TEST_F(CameraTest, AnnouncingSlotFiveCreatesSlotsZeroToFiveAndAnnouncesOnlyFive) {
    Host.Eval(SlotCommand(ccAnnounceCamera, 5));
    const auto added = Host.MessagesWithCode(HostMsgAddSlot);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], Bytes(Block(HostMsgAddSlot).I32(7).I32(5)));
    // Drops the calls recorded so far, so that the count below belongs to Render(4) alone.
    Host.Device.ClearRecord();
    Host.Render(4); // present, not announced: still applied
    EXPECT_EQ(TransformCalls(), 2);
    ExpectVec(Eye(Host.View), {0, 0, -1});
    ExpectVec(LookAt(Host.View), {0, 0, 0});
    EXPECT_FLOAT_EQ(Host.View.FieldOfView, 1.5707964f);
    EXPECT_FLOAT_EQ(Host.View.Aspect, 800.0f / 600.0f);
    Host.Device.ClearRecord();
    Host.Render(6); // beyond the table
    Host.Render(0); // slot 0 is never applied by Render
    EXPECT_EQ(TransformCalls(), 0);
}

TEST_F(CameraTest, SlotZeroIsNeverAnnouncedAndAnnouncingTwiceSendsOnce) {
    Host.Eval(SlotCommand(ccAnnounceCamera, 0));
    Host.Eval(SlotCommand(ccAnnounceCamera, 2));
    Host.Eval(SlotCommand(ccAnnounceCamera, 2));
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot).size(), 1u);
    EXPECT_TRUE(Host.Go(0)) << "announcing starts no move";
    // The Go(0) above has already applied slot 0, so its two calls must go before the next Go is
    // counted.
    Host.Device.ClearRecord();
    Host.Go(1);
    EXPECT_EQ(TransformCalls(), 2) << "slot 0 exists, so Go applies it";
}

// Both moves have duration 0, so the single Go(0) completes them. Go puts slot 0 into the host
// view and Render(3) then overwrites it with slot 3. Slot 3 was never announced: the long form of
// the move is enough to create it.
TEST_F(CameraTest, TheShortFormMovesSlotZeroAndTheLongFormTheSlotItNames) {
    MoveSpec toSlot0;
    toSlot0.Eye = {1, 2, 3};
    toSlot0.Duration = 0;
    EXPECT_EQ(Move(toSlot0).size(), 51u);
    Host.Eval(Move(toSlot0));
    MoveSpec toSlot3 = toSlot0;
    toSlot3.Eye = {4, 5, 6};
    toSlot3.Slot = 3;
    EXPECT_EQ(Move(toSlot3).size(), 53u);
    Host.Eval(Move(toSlot3));
    Host.Go(0);
    ExpectVec(Eye(Host.View), {1, 2, 3});
    Host.Render(3);
    ExpectVec(Eye(Host.View), {4, 5, 6});
}

TEST_F(CameraTest, AMoveInterpolatesEyeAndLookDirectionAlongItsCurve) {
    MoveSpec m;
    m.Eye = {2, 0, -1};
    m.Look = {0, 1, 1};
    m.FieldOfView = 0.5f;
    m.Aspect = 2.0f;
    m.Duration = 1000;
    // A move starts at the time of the latest Go, so this one sets the clock first and the move
    // runs from 1000 to 2000.
    Host.Go(1000);
    Host.Eval(Move(m));
    EXPECT_FALSE(Host.Go(1500));
    // halfway: eye (1, 0, -1); look direction halfway between (0,0,1) and (0,1,1)
    ExpectVec(Eye(Host.View), {1, 0, -1});
    // The look-at is the interpolated eye plus the interpolated direction: (1, 0, -1) + (0, 0.5,
    // 1) = (1, 0.5, 0).
    ExpectVec(LookAt(Host.View), {1, 0.5f, 0});
    EXPECT_FLOAT_EQ(Host.View.FieldOfView, (1.5707964f + 0.5f) / 2);
    EXPECT_FLOAT_EQ(Host.View.Aspect, (4.0f / 3.0f + 2.0f) / 2);
    EXPECT_FALSE(Host.Go(2000)) << "the Go that completes the move still reports movement";
    ExpectVec(Eye(Host.View), {2, 0, -1});
    ExpectVec(LookAt(Host.View), {2, 1, 0});
    EXPECT_TRUE(Host.Go(2001));
}

// Start and end time are the same, yet the command itself doesn't finish the move: the next Go
// does and returns false for it, and only the Go after that reports rest.
TEST_F(CameraTest, DurationZeroJumpsToTheEndOnTheNextGo) {
    MoveSpec m;
    m.Eye = {0, 0, -5};
    m.Duration = 0;
    Host.Eval(Move(m));
    EXPECT_FALSE(Host.Go(0));
    ExpectVec(Eye(Host.View), {0, 0, -5});
    EXPECT_TRUE(Host.Go(0));
}

TEST_F(CameraTest, ASecondMoveStartsFromTheFirstMovesEnd) {
    MoveSpec first;
    first.Eye = {10, 0, -1};
    first.Duration = 1000;
    Host.Eval(Move(first));
    // A tenth of the first move has run, so the eye is at x = 1 when the second command comes.
    Host.Go(100);
    MoveSpec second;
    second.Eye = {10, 10, -1};
    second.Duration = 1000;
    Host.Eval(Move(second)); // starts at time 100 from (10, 0, -1)
    Host.Go(600);
    // Time 600 is halfway through 100 to 1100, so y is 5. An x of 10 shows that the start was the
    // first move's target; starting from the eye's position at x = 1 would give 5.5.
    ExpectVec(Eye(Host.View), {10, 5, -1});
}

TEST_F(CameraTest, APulseMoveEndsBackAtItsStart) {
    MoveSpec m;
    m.Eye = {3, 3, 3};
    // Ease 4 reaches its full factor at half time and is back at 0 at the end, so the completed
    // move must leave the start values in the slot, not the target.
    m.Ease = 4;
    m.Duration = 1000;
    Host.Eval(Move(m));
    Host.Go(500);
    ExpectVec(Eye(Host.View), {3, 3, 3}); // the top of the pulse
    Host.Go(1000);
    ExpectVec(Eye(Host.View), {0, 0, -1});
    ExpectVec(LookAt(Host.View), {0, 0, 0});
}

TEST_F(CameraTest, AnEndTimePastTheClocksWrapCompletesOnTheNextGo) {
    Host.Go(0xFFFFFF00u);
    MoveSpec m;
    m.Eye = {1, 1, 1};
    m.Duration = 0x200; // ends at 0x100 after the wrap, below the current time
    Host.Eval(Move(m));
    // Only 0x10 of the 0x200 has passed, but the 32-bit end time 0x100 is below the clock, so the
    // move counts as over and lands on its target at once.
    EXPECT_FALSE(Host.Go(0xFFFFFF10u));
    ExpectVec(Eye(Host.View), {1, 1, 1});
    EXPECT_TRUE(Host.Go(0xFFFFFF20u));
}

// The slot is created after the viewport has changed to 16:9 (about 1.78) and still gets 800 / 600
// (about 1.33), so the aspect must come from what was read during Create.
TEST_F(CameraTest, TheAspectOfNewSlotsIsFixedAtCreate) {
    D3DVIEWPORT9 wide{0, 0, 1920, 1080, 0, 1};
    Host.Device.SetViewport(&wide);
    Host.Eval(SlotCommand(ccAnnounceCamera, 1));
    Host.Render(1);
    EXPECT_FLOAT_EQ(Host.View.Aspect, 800.0f / 600.0f);
}

// 640 / 0 would be infinite and spoil the projection, so the aspect falls back to exactly 1.
TEST(CameraViewport, AViewportOfHeightZeroGivesAspectOne) {
    TestHost host(ORBITA_LIBRARY, {0, 0, 640, 0, 0, 1});
    host.Create();
    host.Eval(SlotCommand(ccAnnounceCamera, 1));
    host.Render(1);
    EXPECT_EQ(host.View.Aspect, 1.0f);
}

TEST_F(CameraTest, WithdrawingKeepsTheSlotAndItsMoveAndItCanBeAnnouncedAgain) {
    Host.Eval(SlotCommand(ccAnnounceCamera, 2));
    MoveSpec m;
    m.Eye = {0, 4, -1};
    m.Slot = 2;
    Host.Eval(Move(m));
    Host.Eval(SlotCommand(ccWithdrawCamera, 2));
    Host.Eval(SlotCommand(ccWithdrawCamera, 2)); // not announced any more: nothing
    Host.Eval(SlotCommand(ccWithdrawCamera, 9)); // beyond the table: nothing
    const auto removed = Host.MessagesWithCode(HostMsgRemoveSlot);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], Bytes(Block(HostMsgRemoveSlot).I32(7).I32(2)));
    // The move began at time 0, so at 500 the eye's y is halfway from 0 to 4. Render(2) still
    // applies the slot although it is withdrawn.
    EXPECT_FALSE(Host.Go(500)) << "the move still runs";
    Host.Render(2);
    ExpectVec(Eye(Host.View), {0, 2, -1});
    Host.Eval(SlotCommand(ccAnnounceCamera, 2));
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot).size(), 2u);
}

// The matrices of a camera at (1, 2, 3) looking along (1, 0, 1) with up (0, 1, 0), a
// right-angle field of view and aspect 2, worked out by hand for Direct3D's left-handed
// row-vector convention: the camera's axes are z = (1, 0, 1)/sqrt 2, x = up x z =
// (1, 0, -1)/sqrt 2 and y = z x x = (0, 1, 0), in the columns; the last row is minus each
// axis dotted with the eye: -(1 - 3)/sqrt 2 = sqrt 2, -2, -(1 + 3)/sqrt 2 = -2 sqrt 2. The
// projection scales y by 1/tan(45 degrees) = 1 and x by that over the aspect, 0.5, and maps
// the depth range 0.01 to 1,000,000: 1e6/(1e6 - 0.01) and -0.01 times that.
TEST_F(CameraTest, TheAppliedMatricesAreTheLookAtAndPerspectiveOfTheMove) {
    MoveSpec m;
    m.Eye = {1, 2, 3};
    m.Look = {1, 0, 1};
    m.Up = {0, 1, 0};
    m.FieldOfView = 1.5707964f;
    m.Aspect = 2.0f;
    m.Duration = 0;
    Host.Eval(Move(m));
    Host.Go(0);
    const double h = 0.70710678118654752, depth = 1e6 / (1e6 - 0.01);
    const std::array<double, 16> view = {h,  0, h,  0, //
                                         0,  1, 0,  0, //
                                         -h, 0, h,  0, //
                                         2 * h, -2, -4 * h, 1};
    const std::array<double, 16> projection = {0.5, 0, 0, 0, //
                                               0,   1, 0, 0, //
                                               0,   0, depth, 1, //
                                               0,   0, -0.01 * depth, 0};
    // The matrices reach the host by two ways, its view record and the device's transforms, and
    // both must hold the same values.
    const D3DXMATRIX hostView = framework::ReadMatrix(Host.View, framework::ViewMatrixAt);
    const D3DXMATRIX hostProjection = framework::ReadMatrix(Host.View, framework::ProjectionMatrixAt);
    ExpectNear(&hostView.m[0][0], view, 1e-5);
    ExpectNear(&hostProjection.m[0][0], projection, 1e-5);
    ExpectNear(&Host.Device.Transform(D3DTS_VIEW).m[0][0], view, 1e-5);
    ExpectNear(&Host.Device.Transform(D3DTS_PROJECTION).m[0][0], projection, 1e-5);
    // The view transform is set before the projection.
    ASSERT_GE(Host.Device.Calls.size(), 2u);
    // 2 and 3 are the values of D3DTS_VIEW and D3DTS_PROJECTION. The comma in the prefix keeps
    // longer numbers that begin with the same digit from matching.
    EXPECT_EQ(Host.Device.Calls[Host.Device.Calls.size() - 2].rfind("SetTransform(2,", 0), 0u);
    EXPECT_EQ(Host.Device.Calls.back().rfind("SetTransform(3,", 0), 0u);
}

// Each block is one byte short of its command: 50 of 51 for the move, 3 of 4 for the slot
// commands. A command that was carried out would show as a running move, a message or a grown
// table.
TEST_F(CameraTest, ShortBlocksAreIgnored) {
    MoveSpec m;
    m.Duration = 0;
    Bytes shortMove = Move(m);
    shortMove.pop_back(); // 50 bytes
    Host.Eval(shortMove);
    Host.Eval(Bytes{2, 0, 5}); // 3-byte announce
    Host.Eval(Bytes{3, 0, 5});
    EXPECT_TRUE(Host.Go(0)) << "no move was started";
    EXPECT_TRUE(Host.MessagesWithCode(HostMsgAddSlot).empty());
    EXPECT_EQ(host::HostHeapReport().LiveBlocks, 1u) << "the table did not grow";
}

TEST(CameraChannel, AnnouncingWithUserDataZeroSendsNothing) {
    TestHost host(ORBITA_LIBRARY);
    // The second argument is the user data. With 0 the slot commands are still accepted, but no
    // message goes out for them.
    host.Create(7, 0);
    host.Eval(SlotCommand(ccAnnounceCamera, 1));
    host.Eval(SlotCommand(ccWithdrawCamera, 1));
    EXPECT_TRUE(host.MessagesWithCode(HostMsgAddSlot).empty());
    EXPECT_TRUE(host.MessagesWithCode(HostMsgRemoveSlot).empty());
}

TEST_F(CameraTest, CloseWithdrawsAnnouncedSlotsInOrderFreesMovesAndLeaksNothing) {
    // Announced as 4, 1, 3, so that the expected order 1, 3, 4 can only come from walking the
    // table by slot number.
    Host.Eval(SlotCommand(ccAnnounceCamera, 4));
    Host.Eval(SlotCommand(ccAnnounceCamera, 1));
    Host.Eval(SlotCommand(ccAnnounceCamera, 3));
    MoveSpec m;
    m.Slot = 3;
    Host.Eval(Move(m));
    // Without a slot this is the short form, so slots 3 and 0 both have an unfinished move when
    // Close comes.
    m.Slot.reset();
    Host.Eval(Move(m));
    Host.Messages.clear();
    Host.Close();
    // Each message is ten little-endian bytes: the 16-bit code 2, then 7 and the slot number, each
    // in 32 bits.
    std::vector<Bytes> expected{{2, 0, 7, 0, 0, 0, 1, 0, 0, 0}, {2, 0, 7, 0, 0, 0, 3, 0, 0, 0}, {2, 0, 7, 0, 0, 0, 4, 0, 0, 0}};
    EXPECT_EQ(Host.Messages, expected);
    EXPECT_EQ(host::HostHeapReport().LiveBlocks, 1u) << "only the channel buffer";
    EXPECT_TRUE(Host.Go(0)) << "the table is empty";
    // The channel buffer outlives Close and is released by Unload, so the block count can reach 0
    // only after this call. The device must then be back to a single reference.
    Host.Unload();
    EXPECT_EQ(host::HostHeapReport().LiveBlocks, 0u);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
    EXPECT_EQ(Host.Device.Refs(), 1u);
}
