/*
 * Checks the easing arithmetic: EaseFactor turns a start, a current and an end time into a factor
 * along a numbered curve, EndFactor gives the factor a finished curve rests at, and Blend mixes
 * two values by such a factor. The curves are compared through a table of quarter points, the edge
 * cases by exact equality.
 */
#include <gtest/gtest.h>

#include "Easing.h"

using namespace framework;

namespace {

// Factor of `kind` at t = quarter / 4, taken through emForward over 0..4000.
float At(uint32_t kind, int quarter) { return EaseFactor(kind, 1000, 1000 + 1000 * quarter, 5000, emForward); }

struct KindRow {
    uint32_t Kind;
    float Quarter, Half, ThreeQuarters;
};

// Worked at a quarter: kind 1 is t * t = 0.0625, kind 2 its mirror 1 - 0.75 * 0.75 = 0.4375, kind
// 3 is 3t² - 2t³ = 0.15625. Kind 4 peaks halfway and falls back, and kind 5 overshoots 1, so a
// factor may not be taken to stay within 0..1.
const KindRow Rows[] = {
    {0, 0.25f, 0.5f, 0.75f},
    {1, 0.0625f, 0.25f, 0.5625f},
    {2, 0.4375f, 0.75f, 0.9375f},
    {3, 0.15625f, 0.5f, 0.84375f},
    {4, 0.5f, 1.0f, 0.5f},
    {5, 0.37639779f, 1.3535534f, 0.86110747f},
    {200, 0.25f, 0.5f, 0.75f}, // unknown kinds act as linear
};

} // namespace

TEST(EaseFactor, MatchesTheCurveOfEveryKindAtQuarters) {
    for (const KindRow &row : Rows) {
        SCOPED_TRACE(row.Kind);
        EXPECT_FLOAT_EQ(At(row.Kind, 1), row.Quarter);
        EXPECT_FLOAT_EQ(At(row.Kind, 2), row.Half);
        EXPECT_FLOAT_EQ(At(row.Kind, 3), row.ThreeQuarters);
    }
}

TEST(EaseFactor, IsZeroAtTheStartAndUnderEmStart) {
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 255u}) {
        EXPECT_EQ(At(kind, 0), 0.0f) << kind;
        EXPECT_EQ(EaseFactor(kind, 0, 500, 1000, emStart), 0.0f) << kind;
    }
}

TEST(EaseFactor, EndModeGivesOneExceptPulseWhichGivesExactlyZero) {
    // Kind 4 is left out of this list because its curve comes back down to 0.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 5u, 6u, 100u, 255u}) EXPECT_EQ(EndFactor(kind), 1.0f) << kind;
    EXPECT_EQ(EndFactor(ekPulse), 0.0f);
}

TEST(EaseFactor, ForwardAndBackwardModesTakeTheFraction) {
    EXPECT_EQ(EaseFactor(ekLinear, 1000, 1250, 2000, emForward), 0.25f);
    EXPECT_EQ(EaseFactor(ekLinear, 1000, 1250, 2000, emBackward), 0.75f);
}

TEST(EaseFactor, TimesAreExactDifferencesNotWrapped) {
    // now before start gives a negative fraction, not a wrapped one
    EXPECT_EQ(EaseFactor(ekLinear, 1000, 750, 2000, emForward), -0.25f);
    // a span across the 32-bit wrap of the host clock is still exact
    EXPECT_EQ(EaseFactor(ekLinear, 0xFFFFFF00u, 0xFFFFFF80u, 0xFFFFFFFFu, emForward), 128.0f / 255.0f);
}

TEST(EaseFactor, ZeroSpanGivesTheEndInsteadOfDividingByZero) {
    // The current time lies before the start here, yet the factor is 1: an empty span counts as
    // finished whatever the time.
    EXPECT_EQ(EaseFactor(ekLinear, 500, 400, 500, emForward), 1.0f);
}

TEST(Blend, MixesFromAndToInExtendedPrecision) {
    // 2 + (6 - 2) * 0.25 = 3. The factors 0 and 1 below must give back the ends to full double
    // precision, which a detour through float would lose.
    EXPECT_EQ(static_cast<double>(Blend(2.0L, 6.0L, 0.25f)), 3.0);
    EXPECT_EQ(static_cast<double>(Blend(0.1L, 0.3L, 0.0f)), static_cast<double>(0.1L));
    EXPECT_EQ(static_cast<double>(Blend(0.1L, 0.3L, 1.0f)), static_cast<double>(0.3L));
}
