/*
 * Checks how BoardTable tracks its current cell, reshapes, accumulates numbers in cells, batches
 * changes for its listener and journals cells. Each test builds its own table, and only the
 * listener test attaches a Recorder, which keeps every published batch in order so a test can
 * count and inspect them. The journal test shows how a journal is opened with BeginJournal, when
 * cells enter it, and how a shape change leaves it unable to tell.
 */
#include "board_table.h"

#include <gtest/gtest.h>

namespace {

struct Recorder final : BoardTableListener {
    std::vector<TableChanges> heard;
    void TableChanged(const BoardTable&, const TableChanges& changes) override {
        heard.push_back(changes);
    }
};

// Trace: SetCellText(2, 3) puts the current cell at (2, 3), the CellText read at (1, 1) moves it
// to row 1, and SetCellBackColor(4, 0) moves it to (4, 0).
TEST(BoardTableTest, EveryCellAccessMovesTheCurrentCellButShapeOperationsDoNot) {
    BoardTable table(5, 4);
    table.SetCellText(2, 3, "x");
    EXPECT_EQ(table.CurrentRow(), 2);
    EXPECT_EQ(table.CurrentColumn(), 3);
    (void)table.CellText(1, 1);
    EXPECT_EQ(table.CurrentRow(), 1);
    table.SetCellBackColor(4, 0, kRed);
    EXPECT_EQ(table.CurrentRow(), 4);
    EXPECT_EQ(table.CurrentColumn(), 0);
    // Column width and row count are shape operations, so the current cell stays at (4, 0) through
    // both.
    table.SetColumnWidth(2, 700);
    table.SetRowCount(6);
    EXPECT_EQ(table.CurrentRow(), 4);
    EXPECT_EQ(table.CurrentColumn(), 0);
    // Display reads leave it alone.
    (void)table.Text(0, 0);
    EXPECT_EQ(table.CurrentRow(), 4);
}

TEST(BoardTableTest, ReshapingKeepsTheCellsThatRemainAndNewCellsAreEmpty) {
    BoardTable table(3, 3);
    table.SetCellText(1, 1, "keep");
    table.SetCellBackColor(1, 1, kRed);
    table.SetCellText(2, 2, "drop");
    // Twelve columns is more than the three the table was built with, yet the kept cell and the
    // new empty cells are both readable.
    table.SetColumnCount(12);  // wider than ever allocated
    // Shrinking to two rows drops row 2, and with it "drop".
    table.SetRowCount(2);
    EXPECT_EQ(table.Text(1, 1), "keep");
    EXPECT_EQ(table.BackColor(1, 1), kRed);
    EXPECT_EQ(table.ColumnCount(), 12);
    EXPECT_EQ(table.Text(1, 11), "");
    // Growing back gives row 2 again, but with default text and color rather than what it held.
    table.SetRowCount(3);
    EXPECT_EQ(table.Text(2, 2), "") << "a cell that left the shape comes back empty";
    EXPECT_EQ(table.BackColor(2, 2), BoardTable::kDefaultColor);
}

TEST(BoardTableTest, AddToCellAccumulatesThroughTheText) {
    BoardTable table(2, 2);
    // The cell's text is read as a number, added to and written back with its sign blank: empty
    // reads as 0, so 0 + 7 gives " 7", and 7 + 0.5 then gives " 7.5".
    AddToCell(table, 1, 1, 7);
    EXPECT_EQ(table.Text(1, 1), " 7");
    AddToCell(table, 1, 1, 0.5);
    EXPECT_EQ(table.Text(1, 1), " 7.5");
    AddToCell(table, 1, 0, 0);
    EXPECT_EQ(table.Text(1, 0), " 0") << "adding 0 to an empty cell writes 0";
}

TEST(BoardTableTest, ListenerHearsOneBatchWithTheChangedRectangle) {
    BoardTable table(10, 10);
    Recorder recorder;
    table.SetListener(&recorder);
    // Changed cells (2, 3), (5, 1) and (4, 4) give rows 2 to 5 and columns 1 to 4. The repeated
    // "b" adds nothing, and the writes moved the current cell, so current_cell is set.
    table.SetCellText(2, 3, "a");
    table.SetCellText(5, 1, "b");
    table.SetCellText(5, 1, "b");  // unchanged text is no change
    table.SetCellBackColor(4, 4, kWhite);
    table.PublishChanges();
    ASSERT_EQ(recorder.heard.size(), 1U);
    const TableChanges& c = recorder.heard.front();
    EXPECT_FALSE(c.shape);
    EXPECT_EQ(c.first_row, 2);
    EXPECT_EQ(c.last_row, 5);
    EXPECT_EQ(c.first_column, 1);
    EXPECT_EQ(c.last_column, 4);
    EXPECT_TRUE(c.current_cell);

    table.PublishChanges();
    EXPECT_EQ(recorder.heard.size(), 1U) << "nothing new, nothing told";
    // A column width alone is a shape change: the batch has shape set and no changed cells.
    table.SetColumnWidth(0, 500);
    table.PublishChanges();
    ASSERT_EQ(recorder.heard.size(), 2U);
    EXPECT_TRUE(recorder.heard.back().shape);
    EXPECT_FALSE(recorder.heard.back().CellsChanged());
}

}  // namespace

TEST(BoardTableTest, TheJournalKeepsEachCellAsItWasBeforeItsFirstChange) {
    BoardTable table(3, 3);
    table.SetCellText(1, 1, "antes");
    table.SetCellBackColor(2, 2, kRed);
    table.BeginJournal();
    // Entries follow the order of first change: (1, 1) keeps "antes", (2, 2) keeps kRed, and (2,
    // 1) keeps its empty text from before "7" was typed through CurrentText() and marked. Choosing
    // the current cell adds no entry, as the count of three shows.
    table.SetCellText(1, 1, "depois");
    table.SetCellText(1, 1, "de novo");  // a second change keeps nothing more
    table.SetCellText(0, 2, "");         // no change: nothing kept
    table.SetCellBackColor(2, 2, kWhite);
    table.SetCurrentCell(2, 1);
    table.CurrentText() += "7";  // typed through the current cell
    table.MarkCurrentChanged();

    ASSERT_TRUE(table.JournalWhole());
    ASSERT_EQ(table.Journal().size(), 3u);
    EXPECT_EQ(table.Journal()[0].text, "antes");
    EXPECT_EQ(table.Journal()[1].back, kRed);
    EXPECT_EQ(table.Journal()[2].row, 2);
    EXPECT_EQ(table.Journal()[2].column, 1);
    EXPECT_EQ(table.Journal()[2].text, "");

    // Starting over forgets the old entries, and keeps a cell again on its next change.
    table.BeginJournal();
    EXPECT_TRUE(table.Journal().empty());
    // After a restart, (1, 1) is kept again at its next change, now with "de novo".
    table.SetCellText(1, 1, "outra");
    ASSERT_EQ(table.Journal().size(), 1u);
    EXPECT_EQ(table.Journal()[0].text, "de novo");

    // A new shape leaves the journal unable to tell, until it starts over.
    table.SetRowCount(5);
    table.SetCellText(4, 0, "nova");
    EXPECT_FALSE(table.JournalWhole());
    table.BeginJournal();
    // After the restart, (4, 0) is kept as "nova", the text it held before this change.
    table.SetCellText(4, 0, "mais");
    EXPECT_TRUE(table.JournalWhole());
    ASSERT_EQ(table.Journal().size(), 1u);
    EXPECT_EQ(table.Journal()[0].text, "nova");
}
