/*
 * Tests the zoom setting: RestoreZoom returns 100 when nothing usable is stored, snaps a
 * hand-edited value to the nearest step, and treats out-of-range or malformed text as 100;
 * SaveZoom writes its own section; ZoomStep moves by whole steps, clamped to 100 and 300. The
 * steps seen here are 100, 125, 150, 175, 200, 250 and 300. MemoryStore is a plain map addressed
 * as application/section/key, with no log of reads or writes.
 */
#include "zoom_setting.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

class MemoryStore final : public SettingsStore {
public:
    std::optional<std::string> Read(std::string_view application, std::string_view section,
                                    std::string_view key) override {
        const auto found = values.find(Address(application, section, key));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void Write(std::string_view application, std::string_view section, std::string_view key,
               std::string_view value) override {
        values[Address(application, section, key)] = std::string(value);
    }
    static std::string Address(std::string_view application, std::string_view section,
                               std::string_view key) {
        return std::string(application) + "/" + std::string(section) + "/" + std::string(key);
    }

    std::map<std::string, std::string> values;
};

TEST(ZoomSetting, NothingStoredIsTheDesignedLayout) {
    MemoryStore store;
    EXPECT_EQ(RestoreZoom(store), 100);
}

// The zoom has a section of its own: the placement's keys are not touched.
TEST(ZoomSetting, SavedInItsOwnSectionAndRestored) {
    MemoryStore store;
    SaveWindowPlacement(store, {1200, 900, 9000, 7000});
    // A snapshot of the placement entries, taken before the zoom is saved.
    const auto placement = store.values;
    SaveZoom(store, 250);
    EXPECT_EQ(store.values["Tarvok/Zoom/Percent"], "250");
    // Saving the zoom adds exactly one entry and leaves every placement entry unchanged.
    EXPECT_EQ(store.values.size(), placement.size() + 1);
    for (const auto& [address, text] : placement) EXPECT_EQ(store.values[address], text);
    EXPECT_EQ(RestoreZoom(store), 250);
}

struct StoredCase {
    std::string text;
    int zoom;
};

void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << '[' << c.text << ']';
}

class StoredZoomTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredZoomTest, GivesAStepOrTheDesignedLayout) {
    MemoryStore store;
    store.values["Tarvok/Zoom/Percent"] = GetParam().text;
    EXPECT_EQ(RestoreZoom(store), GetParam().zoom);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoredZoomTest,
    ::testing::Values(StoredCase{"100", 100}, StoredCase{"175", 175}, StoredCase{"300", 300},
                      // A hand-edited value between steps takes the nearer one.
                      StoredCase{"160", 150}, StoredCase{"163", 175}, StoredCase{"225", 200},
                      StoredCase{"101", 100}, StoredCase{"299", 300},
                      // Out of range or not a whole number: as designed.
                      StoredCase{"99", 100}, StoredCase{"301", 100}, StoredCase{"0", 100},
                      StoredCase{"-150", 100}, StoredCase{"", 100}, StoredCase{"150%", 100},
                      StoredCase{" 150", 100}, StoredCase{"150.0", 100}, StoredCase{"abc", 100},
                      StoredCase{"99999999999999999999", 100}));

TEST(ZoomStep, GoesOneStepAtATimeWithinTheEnds) {
    EXPECT_EQ(ZoomStep(100, 1), 125);
    EXPECT_EQ(ZoomStep(125, 1), 150);
    EXPECT_EQ(ZoomStep(200, 1), 250);
    EXPECT_EQ(ZoomStep(250, -1), 200);
    EXPECT_EQ(ZoomStep(300, 1), 300);
    EXPECT_EQ(ZoomStep(100, -1), 100);
    // A step count past the ends stops at 300 or 100 rather than wrapping.
    EXPECT_EQ(ZoomStep(100, 20), 300);
    EXPECT_EQ(ZoomStep(300, -20), 100);
    EXPECT_EQ(ZoomStep(175, 0), 175);
}

}  // namespace
