/*
 * Tests how window placement values are turned into text and read back (PlacementText and
 * PlacementValue), and how the main window's four edges are saved and restored through a
 * SettingsStore. MemoryStore keeps every address it was asked for in order, so tests can check
 * which keys were touched and in what sequence. Values are floats stored as the shortest text that
 * reads back, with a point whatever the locale. A stored value that does not parse falls back to
 * its own default without affecting the other three.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iomanip>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A settings store in memory that remembers the order of its reads and writes.
class MemoryStore final : public SettingsStore {
public:
    std::optional<std::string> Read(std::string_view application, std::string_view section,
                                    std::string_view key) override {
        // The address is logged before the lookup, so reads that find nothing are recorded too.
        reads.push_back(Address(application, section, key));
        const auto found = values.find(reads.back());
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void Write(std::string_view application, std::string_view section, std::string_view key,
               std::string_view value) override {
        writes.push_back(Address(application, section, key));
        // Each write is logged and overwrites any earlier value at the same address.
        values[writes.back()] = std::string(value);
    }

    static std::string Address(std::string_view application, std::string_view section,
                               std::string_view key) {
        return std::string(application) + "/" + std::string(section) + "/" + std::string(key);
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
};

// Left, top, width, height: the order of every read and write of the placement.
const std::vector<std::string> kKeysInOrder = {
    "Tarvok/Settings/MainLeft", "Tarvok/Settings/MainTop", "Tarvok/Settings/MainWidth",
    "Tarvok/Settings/MainHeight"};

// What is stored for one value, and what reading it back gives.
struct TextCase {
    float value;
    std::string text;
};

// Test listings name each case by its value or text rather than by a dump of its bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << std::setprecision(9) << c.value;
}

class PlacementTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlacementTextTest, WritesTheShortestFormAndReadsItBack) {
    // The text must match exactly, and reading it back must give exactly the same float.
    EXPECT_EQ(PlacementText(GetParam().value), GetParam().text);
    const std::optional<float> back = PlacementValue(GetParam().text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PlacementTextTest,
    ::testing::Values(TextCase{1000, "1000"}, TextCase{0, "0"}, TextCase{-15, "-15"},
                      TextCase{1200.5f, "1200.5"}, TextCase{0.1f, "0.1"}, TextCase{-0.25f, "-0.25"},
                      TextCase{123456.7f, "123456.7"}, TextCase{100000, "100000"},
                      // Whole numbers keep their digits alone however large; tiny fractions
                      // take an exponent, which reading accepts too.
                      TextCase{1e10f, "10000000000"},
                      TextCase{std::numeric_limits<float>::max(),
                               "340282346638528859811704183484516925440"},
                      TextCase{1.5e-7f, "1.5e-07"}));

// Texts that are not one whole number in the written form give no value.
struct ValueCase {
    std::string text;
    std::optional<float> value;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << '[' << c.text << ']';
}

class PlacementValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PlacementValueTest, TheWholeTextMustBeTheNumber) {
    EXPECT_EQ(PlacementValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlacementValueTest,
    ::testing::Values(ValueCase{"900", 900.0f}, ValueCase{"-7.5", -7.5f}, ValueCase{"1e3", 1000.0f},
                      ValueCase{"", std::nullopt}, ValueCase{"abc", std::nullopt},
                      ValueCase{" 1000", std::nullopt}, ValueCase{"1000 ", std::nullopt},
                      ValueCase{"10x", std::nullopt}, ValueCase{"12,5", std::nullopt},
                      ValueCase{"+5", std::nullopt}, ValueCase{"inf", std::nullopt},
                      ValueCase{"nan", std::nullopt}, ValueCase{"1e99", std::nullopt}));

TEST(PlacementText, UsesAPointWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // This skips rather than fails when the locale is missing, unlike the CSV locale test.
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8")) GTEST_SKIP() << "no pt_BR.UTF-8 locale";
    const std::string text = PlacementText(1200.5f);
    const std::optional<float> back = PlacementValue("1200.5");
    // The locale is restored before the expectations, so a failure cannot leak it into later
    // tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1200.5");
    EXPECT_EQ(back, 1200.5f);
}

TEST(WindowPlacementStore, NothingStoredGivesTheDefaults) {
    MemoryStore store;
    const WindowPlacement placement = RestoreWindowPlacement(store);
    EXPECT_EQ(placement.left, 1000);
    EXPECT_EQ(placement.top, 1000);
    EXPECT_EQ(placement.width, 6500);
    EXPECT_EQ(placement.height, 6500);
    // Each of the four keys is still read once, in order, even though none is present.
    EXPECT_EQ(store.reads, kKeysInOrder);
}

TEST(WindowPlacementStore, SavedPlacementIsStoredAsTextAndRestored) {
    MemoryStore store;
    // The braces fill left, top, width and height in that order.
    SaveWindowPlacement(store, {1200, 900, 9000, 7000});
    EXPECT_EQ(store.writes, kKeysInOrder);
    EXPECT_EQ(store.values["Tarvok/Settings/MainLeft"], "1200");
    EXPECT_EQ(store.values["Tarvok/Settings/MainTop"], "900");
    EXPECT_EQ(store.values["Tarvok/Settings/MainWidth"], "9000");
    EXPECT_EQ(store.values["Tarvok/Settings/MainHeight"], "7000");

    const WindowPlacement back = RestoreWindowPlacement(store);
    EXPECT_EQ(back.left, 1200);
    EXPECT_EQ(back.top, 900);
    EXPECT_EQ(back.width, 9000);
    EXPECT_EQ(back.height, 7000);
}

// A window pushed past the screen's top-left corner has negative edges; they survive.
TEST(WindowPlacementStore, NegativeAndFractionalValuesSurvive) {
    MemoryStore store;
    SaveWindowPlacement(store, {-120, -7.5f, 30000, 0.25f});
    EXPECT_EQ(store.values["Tarvok/Settings/MainLeft"], "-120");
    EXPECT_EQ(store.values["Tarvok/Settings/MainTop"], "-7.5");
    const WindowPlacement back = RestoreWindowPlacement(store);
    EXPECT_EQ(back.left, -120);
    EXPECT_EQ(back.top, -7.5f);
    EXPECT_EQ(back.width, 30000);
    EXPECT_EQ(back.height, 0.25f);
}

TEST(WindowPlacementStore, EachUnreadableValueFallsBackToItsOwnDefault) {
    MemoryStore store;
    store.values["Tarvok/Settings/MainLeft"] = "abc";
    store.values["Tarvok/Settings/MainTop"] = "250";
    store.values["Tarvok/Settings/MainWidth"] = "";
    // Trailing text makes the whole value unreadable, so the height gets its default rather than
    // 7000.
    store.values["Tarvok/Settings/MainHeight"] = "7000 twips";
    // Another section or application is not this window's placement.
    store.values["Tarvok/Other/MainLeft"] = "5";
    // Same key names under another section or application are ignored; left still gets its
    // default.
    store.values["Other/Settings/MainLeft"] = "5";
    const WindowPlacement placement = RestoreWindowPlacement(store);
    EXPECT_EQ(placement.left, 1000);
    EXPECT_EQ(placement.top, 250);
    EXPECT_EQ(placement.width, 6500);
    EXPECT_EQ(placement.height, 6500);
}

}  // namespace
