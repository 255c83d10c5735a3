/*
 * Checks the draw forms that RandomDraws builds from a single scripted draw, its reseeding from
 * the clock, and the two draw sources behind it. Each form test feeds a ListedDraws holding
 * exactly the draws it needs, so one draw too many would throw DrawsExhausted. A ScriptedClock
 * counts how often it is read. Pcg32Source is checked for range, spread and sensitivity to its
 * seed, and ListedDraws for replay order and for running out.
 */
#include "random_draws.h"

#include "number_text.h"
#include "scripted_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <ostream>

namespace {

// One draw and the value the form under test must give for it, compared exactly.
struct FormCase {
    float u;
    double expected;
};

// Test listings name each case by its draw rather than by a dump of its bytes.
void PrintTo(const FormCase& c, std::ostream* out) {
    *out << std::setprecision(9) << c.u;
}

// Draw forms computed from one scripted draw each.
class CrisisIndicatorTest : public ::testing::TestWithParam<std::tuple<double, float, double>> {};

// Each tuple is (crise, draw, expected indicator). The cases fit a crisis, and so 0, whenever the
// draw times 100 falls below crise. At crise 50 a draw of 0.5 gives 50, which is not below, so 1;
// 0.25 gives 25, so 0. Crise 0 never fires, and crise 100 fires even for the largest draw below 1.
TEST_P(CrisisIndicatorTest, GivesZeroForADemandCrisis) {
    const auto [crise, u, expected] = GetParam();
    ListedDraws source({u});
    ScriptedClock clock;
    RandomDraws draws(source, clock);
    EXPECT_EQ(draws.DemandCrisisIndicator(crise), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CrisisIndicatorTest,
    ::testing::Values(std::tuple{0.0, 0.0F, 1.0}, std::tuple{0.0, 0.999F, 1.0},
                      std::tuple{100.0, 0.0F, 0.0}, std::tuple{100.0, 0.99999994F, 0.0},
                      std::tuple{50.0, 0.5F, 1.0}, std::tuple{50.0, 0.25F, 0.0},
                      std::tuple{5.0, 0.03125F, 0.0}, std::tuple{5.0, 0.0625F, 1.0}));

class PercentScoreTest : public ::testing::TestWithParam<FormCase> {};

// Halves round up: 0.125 is 12.5 hundredths and gives 13, while 0.004 gives 0. The largest draw
// below 1 still gives 100, never more.
TEST_P(PercentScoreTest, RoundsHundredthsHalfUp) {
    ListedDraws source({GetParam().u});
    ScriptedClock clock;
    RandomDraws draws(source, clock);
    EXPECT_EQ(draws.PercentScore(), GetParam().expected) << GetParam().u;
}

INSTANTIATE_TEST_SUITE_P(Examples, PercentScoreTest,
                         ::testing::Values(FormCase{0.0F, 0}, FormCase{0.004F, 0},
                                           FormCase{0.125F, 13}, FormCase{0.5F, 50},
                                           FormCase{0.995F, 100}, FormCase{0.99999994F, 100},
                                           FormCase{0.98F, 98}, FormCase{0.975F, 98}));

class NoiseFactorTest : public ::testing::TestWithParam<FormCase> {};

// The cases fit 1 + (u − 0.5)²: 0.875 gives 1 + 0.375² = 1.140625, 0.25 and 0.75 give the same
// 1.0625, and 0 gives the top value 1.25. All of these are exact in binary, so EXPECT_EQ is
// enough.
TEST_P(NoiseFactorTest, RisesTowardTheEnds) {
    ListedDraws source({GetParam().u});
    ScriptedClock clock;
    RandomDraws draws(source, clock);
    EXPECT_EQ(draws.NoiseFactor(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, NoiseFactorTest,
                         ::testing::Values(FormCase{0.5F, 1}, FormCase{0.25F, 1.0625},
                                           FormCase{0.75F, 1.0625}, FormCase{0.875F, 1.140625},
                                           FormCase{0.0F, 1.25}));

// Compared through TextFromNumber, so the expected texts carry 15 significant digits and no
// leading zero; the value for 0.25 is exactly twice the value for 0.5.
TEST(LogDeviationTest, MatchesTheWorkedValuesTo15Digits) {
    EXPECT_EQ(TextFromNumber(RandomDraws::LogDeviation(0.5F)), "-.291121815835177");
    EXPECT_EQ(TextFromNumber(RandomDraws::LogDeviation(0.25F)), "-.582243631670354");
    EXPECT_EQ(TextFromNumber(RandomDraws::LogDeviation(0.875F)), "-.0560831849022995");
}

// 0x1p-24F is 2 to the power −24. A zero draw must give exactly its value, so no logarithm of zero
// ever reaches the result.
TEST(LogDeviationTest, ZeroDrawCountsAsTheSmallestStepAndStaysFinite) {
    const double zero = RandomDraws::LogDeviation(0.0F);
    EXPECT_TRUE(std::isfinite(zero));
    EXPECT_EQ(zero, RandomDraws::LogDeviation(0x1p-24F));
}

// Re-seeding replaces the state from the clock's reading, except at second 0.
TEST(ReseedFromClockTest, ReseedsFromTheClockUnlessItsSecondsFieldIsZero) {
    // Second 0 is the only case without a clock reading; seconds 1, 30 and 59 must each read the
    // clock once.
    for (int seconds : {0, 1, 30, 59}) {
        Pcg32Source source;
        // A second source in the same default state shows what the next draw would have been
        // without a reseed.
        Pcg32Source untouched;
        ScriptedClock clock;
        clock.seconds = seconds;
        RandomDraws draws(source, clock);
        draws.ReseedFromClock();
        EXPECT_EQ(clock.readings, seconds == 0 ? 0 : 1);

        if (seconds == 0) {
            // The sequence simply goes on.
            EXPECT_EQ(source.NextUniform(), untouched.NextUniform());
        } else {
            // The source now runs as if seeded from the last reading.
            Pcg32Source expected;
            // next_reading − 1 is the value that the single reading returned.
            expected.Seed(clock.next_reading - 1);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(source.NextUniform(), expected.NextUniform());
        }
    }
}

// Over 100000 draws the mean must lie within 0.01 of 0.5, and each tenth of the interval must hold
// 10000 ± 1000 draws. The range assertions run before the bucket index is taken.
TEST(Pcg32SourceTest, DrawsStayInTheUnitIntervalAndLookUniform) {
    Pcg32Source source;
    source.Seed(12345);
    std::array<int, 10> buckets{};
    constexpr int kDraws = 100000;
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
        const float u = source.NextUniform();
        ASSERT_GE(u, 0.0F);
        ASSERT_LT(u, 1.0F);
        sum += u;
        ++buckets[static_cast<std::size_t>(u * 10)];
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    for (int count : buckets) EXPECT_NEAR(count, kDraws / 10, kDraws / 100);
}

TEST(Pcg32SourceTest, NearbySeedsGiveDifferentSequences) {
    // Clock readings a nanosecond apart must not give the same draws.
    Pcg32Source a;
    Pcg32Source b;
    a.Seed(1'700'000'000'000'000'000ULL);
    b.Seed(1'700'000'000'000'000'001ULL);
    int same = 0;
    // Counts positions where the two sequences give equal draws; at most one of the eight may
    // match.
    for (int i = 0; i < 8; ++i) same += a.NextUniform() == b.NextUniform() ? 1 : 0;
    EXPECT_LT(same, 2);
}

// Seed(99) must not move the list. The third call throws, and the exception reports the two draws
// already handed out.
TEST(ListedDrawsTest, ReplaysInOrderIgnoresSeedsAndReportsRunningOut) {
    ListedDraws source({0.25F, 0.5F});
    source.Seed(99);
    EXPECT_EQ(source.NextUniform(), 0.25F);
    EXPECT_EQ(source.NextUniform(), 0.5F);
    try {
        source.NextUniform();
        FAIL() << "no draw was left";
    } catch (const DrawsExhausted& e) {
        EXPECT_EQ(e.consumed, 2U);
    }
}

}  // namespace
