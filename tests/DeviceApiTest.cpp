// The device's C API: a frame cleared and read back, the states a frame starts with, and every
// misuse answered with a result and a message instead of a crash.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <linova/Device.h>

#include "d3d9.h"

namespace {

// Drives the C API through an 8x6 single-sample device that gtest makes before each test and frees
// after it. The usual path is a begin with a 0xAARRGGBB clear colour, an end, then a read into
// width * height * 4 bytes; several refused calls are followed by a look at the last error's text.
// TearDown expects its free to succeed, so a test must give back any reference it takes on the
// D3D9 device and leave Device itself unfreed. Further devices a test makes are its own to free.
class DeviceApi : public ::testing::Test {
  protected:
    // The final 0 keeps a GALLIUM_DRIVER already in the environment, so llvmpipe is just the
    // default. gtest runs this before the first SetUp, so the variable is in place when the first
    // device is made.
    static void SetUpTestSuite() { setenv("GALLIUM_DRIVER", "llvmpipe", 0); }
    // If the create fails, the test body is skipped but TearDown still runs; Device is then null,
    // and freeing null is OK, so one failure is reported and not two.
    void SetUp() override { ASSERT_EQ(linova_device_create(8, 6, 1, &Device), LINOVA_RESULT_OK) << linova_last_error(); }
    void TearDown() override { EXPECT_EQ(linova_device_free(Device), LINOVA_RESULT_OK); }
    linova_device *Device = nullptr;
};

} // namespace

TEST_F(DeviceApi, AFrameIsClearedToTheHostsColourAndReadBackAsRgba) {
    ASSERT_EQ(linova_device_begin_frame(Device, 0xFF102030, nullptr), LINOVA_RESULT_OK);
    ASSERT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OK);
    // One byte more than the 192 the call is told about; it keeps 0xEE unless the read writes too
    // far.
    std::vector<uint8_t> rgba(8 * 6 * 4 + 1, 0xEE);
    ASSERT_EQ(linova_device_read_pixels(Device, rgba.data(), 8 * 6 * 4), LINOVA_RESULT_OK);
    for (size_t i = 0; i < 8 * 6 * 4; i += 4) {
        // Alpha is the top byte of the colour but the last byte of a pixel: 0xFF102030 comes back
        // as 10 20 30 FF.
        ASSERT_EQ(std::vector<uint8_t>(rgba.begin() + i, rgba.begin() + i + 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}))
            << "pixel " << i / 4;
    }
    EXPECT_EQ(rgba.back(), 0xEE) << "nothing written past the frame";
}

TEST_F(DeviceApi, AFrameStartsWithTheHostViewsTransforms) {
    HostView view{};
    // The three bases tell the matrices apart, and the step of one tells the elements apart.
    // Element i lands in row i / 4, column i % 4: _21 is element 4 of the view, 20 + 4 = 24, and
    // _43 is element 14 of the projection, 40 + 14 = 54. A transposed copy would give 21 and 51
    // instead.
    for (int i = 0; i < 16; ++i) view.WorldMatrix[i] = 1.0f + i, view.ViewMatrix[i] = 20.0f + i, view.ProjectionMatrix[i] = 40.0f + i;
    IDirect3DDevice9 *d3d = linova_device_d3d9(Device);
    ASSERT_EQ(linova_device_begin_frame(Device, 0, &view), LINOVA_RESULT_OK);
    D3DMATRIX m;
    d3d->GetTransform(D3DTS_WORLD, &m);
    EXPECT_EQ(m._11, 1.0f);
    EXPECT_EQ(m._44, 16.0f);
    d3d->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m._21, 24.0f);
    d3d->GetTransform(D3DTS_PROJECTION, &m);
    EXPECT_EQ(m._43, 54.0f);
    ASSERT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OK);
    // The frame before left _11 at 20 and _21 at 24 in the view, so 1 and 0 show that a null view
    // resets the transforms and doesn't keep the old ones.
    ASSERT_EQ(linova_device_begin_frame(Device, 0, nullptr), LINOVA_RESULT_OK);
    d3d->GetTransform(D3DTS_VIEW, &m);
    EXPECT_EQ(m._11, 1.0f) << "no view: identity";
    EXPECT_EQ(m._21, 0.0f);
    linova_device_end_frame(Device);
}

TEST_F(DeviceApi, AFreeWhileAPluginHoldsTheDeviceIsRefusedAndTheDeviceStaysUsable) {
    IDirect3DDevice9 *d3d = linova_device_d3d9(Device);
    d3d->AddRef(); // as a plug-in's Create does
    // A refused free must leave the handle valid: the frame below runs on it, and TearDown frees
    // it once the extra reference is released.
    EXPECT_EQ(linova_device_free(Device), LINOVA_RESULT_IN_USE);
    EXPECT_NE(std::string(linova_last_error()).find("unload"), std::string::npos) << linova_last_error();
    EXPECT_EQ(linova_device_begin_frame(Device, 0, nullptr), LINOVA_RESULT_OK);
    EXPECT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OK);
    d3d->Release(); // as unloading the plug-in does; TearDown frees it
}

TEST_F(DeviceApi, MisuseGivesAResultAndAReason) {
    // One byte short of 8 * 6 * 4 = 192, the nearest size that must be refused.
    std::vector<uint8_t> small(8 * 6 * 4 - 1);
    EXPECT_EQ(linova_device_read_pixels(Device, small.data(), small.size()), LINOVA_RESULT_INVALID_ARGUMENT);
    EXPECT_STREQ(linova_last_error(), "the buffer holds 191 bytes; the frame needs 192");
    // The size is ample here, so the null pointer alone is what gets refused.
    EXPECT_EQ(linova_device_read_pixels(Device, nullptr, 1000), LINOVA_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(linova_device_begin_frame(nullptr, 0, nullptr), LINOVA_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(linova_device_end_frame(nullptr), LINOVA_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(linova_device_set_smooth_lines(nullptr, 1), LINOVA_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(linova_device_d3d9(nullptr), nullptr);
    // Null is the one handle without a device that may be freed with an OK; the other calls above
    // refuse it.
    EXPECT_EQ(linova_device_free(nullptr), LINOVA_RESULT_OK);

    struct Case {
        uint32_t Width, Height, Samples;
        linova_result Expected;
    };
    // The first five rows each spoil one argument. 16 samples pass the argument check that 17
    // fail, and are refused later for want of a target, hence the different result.
    const Case cases[] = {
        {0, 10, 1, LINOVA_RESULT_INVALID_ARGUMENT},     {10, 0, 1, LINOVA_RESULT_INVALID_ARGUMENT},
        {16385, 10, 1, LINOVA_RESULT_INVALID_ARGUMENT}, {10, 10, 0, LINOVA_RESULT_INVALID_ARGUMENT},
        {10, 10, 17, LINOVA_RESULT_INVALID_ARGUMENT},   {10, 10, 16, LINOVA_RESULT_NO_TARGET}, // llvmpipe offers 4 at most
    };
    for (const Case &c : cases) {
        // Starts as a non-null value, so the null check below proves that a failed create
        // overwrites the caller's pointer.
        linova_device *d = reinterpret_cast<linova_device *>(1);
        EXPECT_EQ(linova_device_create(c.Width, c.Height, c.Samples, &d), c.Expected) << c.Width << "x" << c.Height << " " << c.Samples;
        EXPECT_EQ(d, nullptr);
        EXPECT_STRNE(linova_last_error(), "");
    }
    EXPECT_EQ(linova_device_create(10, 10, 1, nullptr), LINOVA_RESULT_INVALID_ARGUMENT);
}

TEST_F(DeviceApi, SamplesAreWhatTheDriverGave) {
    EXPECT_EQ(linova_device_samples(Device), 1u);
    linova_device *multi = nullptr;
    ASSERT_EQ(linova_device_create(8, 6, 4, &multi), LINOVA_RESULT_OK) << linova_last_error();
    EXPECT_EQ(linova_device_samples(multi), 4u);
    ASSERT_EQ(linova_device_begin_frame(multi, 0xFFFF0000, nullptr), LINOVA_RESULT_OK);
    linova_device_end_frame(multi);
    // Sized for one sample a pixel: the read gives 4 bytes a pixel even from a 4-sample device.
    uint8_t rgba[8 * 6 * 4];
    ASSERT_EQ(linova_device_read_pixels(multi, rgba, sizeof rgba), LINOVA_RESULT_OK);
    EXPECT_EQ(rgba[0], 0xFF) << "resolved before it is read";
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(linova_device_free(multi), LINOVA_RESULT_OK);
}

// A handle freed already, freed twice, or never made names no device: every call refuses it
// and says why, and a device made later (even in the freed one's place) is not reached by it.
TEST_F(DeviceApi, AFreedOrMadeUpHandleIsRefusedByEveryCall) {
    linova_device *freed = nullptr;
    ASSERT_EQ(linova_device_create(4, 4, 1, &freed), LINOVA_RESULT_OK);
    ASSERT_EQ(linova_device_free(freed), LINOVA_RESULT_OK);
    linova_device *later = nullptr;
    ASSERT_EQ(linova_device_create(4, 4, 1, &later), LINOVA_RESULT_OK) << "takes the freed device's place";
    EXPECT_NE(later, freed);
    linova_device *madeUp = reinterpret_cast<linova_device *>(uintptr_t{0x7FFF0042});
    uint8_t rgba[4 * 4 * 4];
    // Both handles take the same path, so a stale one and an invented one must get the same
    // answers. The two calls that return no result code refuse with null and with 0 samples.
    for (linova_device *bad : {freed, madeUp}) {
        EXPECT_EQ(linova_device_free(bad), LINOVA_RESULT_INVALID_ARGUMENT) << "a second free";
        EXPECT_NE(std::string(linova_last_error()).find("no such device"), std::string::npos) << linova_last_error();
        EXPECT_EQ(linova_device_begin_frame(bad, 0, nullptr), LINOVA_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(linova_device_end_frame(bad), LINOVA_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(linova_device_read_pixels(bad, rgba, sizeof rgba), LINOVA_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(linova_device_set_smooth_lines(bad, 0), LINOVA_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(linova_device_d3d9(bad), nullptr);
        EXPECT_EQ(linova_device_samples(bad), 0u);
    }
    // Blue is the lowest byte of 0xFF0000FF and byte 2 of a pixel read back, which is the one
    // checked below.
    ASSERT_EQ(linova_device_begin_frame(later, 0xFF0000FF, nullptr), LINOVA_RESULT_OK) << "the live device is untouched";
    ASSERT_EQ(linova_device_end_frame(later), LINOVA_RESULT_OK);
    ASSERT_EQ(linova_device_read_pixels(later, rgba, sizeof rgba), LINOVA_RESULT_OK);
    EXPECT_EQ(rgba[2], 0xFF);
    EXPECT_EQ(linova_device_free(later), LINOVA_RESULT_OK);
    EXPECT_EQ(linova_device_free(later), LINOVA_RESULT_INVALID_ARGUMENT);
}

TEST_F(DeviceApi, UnbalancedFramesAreRefusedAndTheDeviceStaysUsable) {
    EXPECT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OUT_OF_ORDER) << "no frame begun";
    EXPECT_STREQ(linova_last_error(), "no frame is begun: begin one first");
    ASSERT_EQ(linova_device_begin_frame(Device, 0xFF00FF00, nullptr), LINOVA_RESULT_OK);
    // The refused begin asks for red while the open frame is green. Had it cleared anyway, the
    // first pixel would read FF 00 at the end and not 00 FF.
    EXPECT_EQ(linova_device_begin_frame(Device, 0xFFFF0000, nullptr), LINOVA_RESULT_OUT_OF_ORDER) << "begun twice";
    EXPECT_STREQ(linova_last_error(), "a frame is begun already: end it first");
    ASSERT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OK);
    EXPECT_EQ(linova_device_end_frame(Device), LINOVA_RESULT_OUT_OF_ORDER) << "ended twice";
    uint8_t rgba[8 * 6 * 4];
    ASSERT_EQ(linova_device_read_pixels(Device, rgba, sizeof rgba), LINOVA_RESULT_OK);
    EXPECT_EQ(rgba[1], 0xFF) << "the frame begun first, cleared green";
    EXPECT_EQ(rgba[0], 0);
}
