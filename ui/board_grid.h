#pragma once

#include "twips.h"

#include <QTableView>

#include <functional>

class BoardTableModel;
class BoardCellDelegate;

// A grid over one board table: the header row and column stay in place while the data cells
// scroll, column widths come from the table, and the grid's current cell is the table's. Only
// the user scrolls the grid: by the scroll bars, by moving the current cell, or by typing into
// it, which brings it into view. A cell too narrow for its text shows "#" signs instead of a part
// of it, and its whole text in a tooltip.
class BoardGrid final : public QTableView {
    Q_OBJECT

public:
    // The model must outlive the grid.
    explicit BoardGrid(BoardTableModel& model, QWidget* parent = nullptr);

    BoardTableModel& boardModel() const { return model_; }
    // Offered every key pressed in the grid before its own navigation; returns whether it took
    // the key.
    void SetKeyHandler(std::function<bool(const QKeyEvent&)> handler) {
        key_handler_ = std::move(handler);
    }
    // Shows the grid `zoom` times its designed size: its font, its column widths in twips, its
    // row height and its lines. The grid's own font until then is its designed font.
    void SetZoom(const QFont& designed_font, double zoom);
    // Height of a row, in pixels, for the grid's font.
    int RowHeight() const;
    // Whether the current cell stands out, framed and filled, while the grid has the focus: the
    // cell that typing goes to. Otherwise only the style's focus frame shows it.
    void SetCurrentCellMarked(bool marked);
    // Width of the grid's lines, in pixels.
    int LineWidth() const { return ZoomedLineWidth(1, zoom_); }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString&) override {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyShape();
    void FollowCurrentCell();
    void PaintCorner(QWidget& corner);

    BoardTableModel& model_;
    BoardCellDelegate* delegate_ = nullptr;
    std::function<bool(const QKeyEvent&)> key_handler_;
    QWidget* corner_ = nullptr;
    bool following_ = false;
    QFont designed_font_;
    double zoom_ = 1;
};
