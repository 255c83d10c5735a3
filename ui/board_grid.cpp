#include "board_grid.h"

#include "board_table_model.h"
#include "fonts.h"
#include "twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

bool IsNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// A header cell: button face, black lines `line` pixels wide on its right and bottom, its text
// as far in.
void PaintHeaderCell(QPainter& painter, const QRect& cell, const QString& text, int line) {
    const QPalette colors = QApplication::palette();
    painter.fillRect(cell, colors.color(QPalette::Button));
    painter.fillRect(QRect(cell.right() + 1 - line, cell.top(), line, cell.height()), Qt::black);
    painter.fillRect(QRect(cell.left(), cell.bottom() + 1 - line, cell.width(), line), Qt::black);
    painter.setPen(colors.color(QPalette::ButtonText));
    painter.drawText(cell.adjusted(line, 0, -line, -line), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The header row or column of a board table, drawn as the table's fixed cells.
class BoardHeader final : public QHeaderView {
public:
    explicit BoardHeader(Qt::Orientation orientation, QWidget* parent)
        : QHeaderView(orientation, parent) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMinimumSectionSize(1);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override {
        if (!rect.isValid()) return;
        painter->save();
        painter->setClipRect(rect);
        // The table's font: a header view may carry the platform's own header font.
        const auto& grid = static_cast<const BoardGrid&>(*parentWidget());
        painter->setFont(grid.font());
        PaintHeaderCell(*painter, rect,
                        model()->headerData(logical_index, orientation()).toString(),
                        grid.LineWidth());
        painter->restore();
    }
};

}  // namespace

BoardGrid::BoardGrid(BoardTableModel& model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(&model_);
    // The current cell is marked by the focus frame, as a grid's single current cell is; there
    // is no selection of ranges.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);  // Tab leaves the grid for the next control
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalHeader(new BoardHeader(Qt::Horizontal, this));
    setVerticalHeader(new BoardHeader(Qt::Vertical, this));
    // Dark grey beyond the last cell, headers included; the application's style draws the grid
    // lines light grey. (A style sheet would do both at the cost of half a megabyte.)
    const auto paint_ground = [](QWidget& widget, QPalette::ColorRole role) {
        QPalette colors = widget.palette();
        colors.setColor(role, QColor(0x80, 0x80, 0x80));
        widget.setPalette(colors);
    };
    paint_ground(*viewport(), viewport()->backgroundRole());
    // The headers' area past their last section.
    paint_ground(*horizontalHeader(), QPalette::Window);
    paint_ground(*verticalHeader(), QPalette::Window);
    // The square between the two scroll bars, when both show.
    auto* square = new QWidget(this);
    paint_ground(*square, QPalette::Window);
    square->setAutoFillBackground(true);
    setCornerWidget(square);

    corner_ = findChild<QAbstractButton*>();
    if (corner_ != nullptr) corner_->installEventFilter(this);

    connect(&model_, &BoardTableModel::ShapeChanged, this, &BoardGrid::ApplyShape);
    connect(&model_, &BoardTableModel::CurrentCellMoved, this, &BoardGrid::FollowCurrentCell);
    connect(&model_, &BoardTableModel::CornerTextChanged, this, [this] {
        if (corner_ != nullptr) corner_->update();
    });
    ApplyShape();
    FollowCurrentCell();
}

void BoardGrid::SetZoom(const QFont& designed_font, double zoom) {
    designed_font_ = designed_font;
    zoom_ = zoom;
    setFont(ZoomedFont(designed_font, zoom, logicalDpiY()));
    ApplyShape();
    viewport()->update();
}

int BoardGrid::RowHeight() const {
    if (zoom_ == 1) return fontMetrics().height() + 1;
    // The designed row magnified: a larger font's own line spacing does not grow in step with
    // its size, and the rows would not keep their proportions to the columns.
    const double designed = QFontMetrics(designed_font_, this).height() + 1;
    return static_cast<int>(std::lround(designed * zoom_));
}

void BoardGrid::ApplyShape() {
    const TwipScale scale = TwipScale(*this).Zoomed(zoom_);
    const int height = RowHeight();
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
    // Each column ends where its edge falls in twips, so that rounding does not add up.
    int edge = model_.ColumnWidth(0);
    verticalHeader()->setFixedWidth(scale.X(edge));
    for (int c = 0; c < model_.columnCount(); ++c) {
        const int left = scale.X(edge);
        edge += model_.ColumnWidth(c + 1);
        horizontalHeader()->resizeSection(c, scale.X(edge) - left);
    }
}

void BoardGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Header views may have a font of their own from the platform: the fixed cells are
        // written in the table's font.
        horizontalHeader()->setFont(font());
        verticalHeader()->setFont(font());
        ApplyShape();
    }
}

void BoardGrid::FollowCurrentCell() {
    // The program's own moves of the current cell leave the grid where the user scrolled it:
    // a start or a submit touches cells all over a table, and following them would leave each
    // grid at the last cell touched, round 1 or the first operator out of sight.
    following_ = true;
    const bool auto_scroll = hasAutoScroll();
    setAutoScroll(false);
    const QModelIndex current = model_.CurrentIndex();
    if (current.isValid()) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    } else {
        selectionModel()->clearCurrentIndex();
    }
    setAutoScroll(auto_scroll);
    following_ = false;
}

void BoardGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!following_ && current.isValid()) {
        model_.SetCurrentCell(current.row() + 1, current.column() + 1);
    }
}

void BoardGrid::focusInEvent(QFocusEvent* event) {
    // The item view would pick the first cell when none is current; the table's current cell
    // stands as it is, header cell or not.
    QWidget::focusInEvent(event);
    viewport()->update();
}

void BoardGrid::keyPressEvent(QKeyEvent* event) {
    if (key_handler_ && key_handler_(*event)) {
        // The key acted on the current cell: show it, wherever the grid was scrolled.
        if (currentIndex().isValid()) scrollTo(currentIndex());
        event->accept();
        return;
    }
    if (IsNavigationKey(event->key()) && !model_.CurrentIndex().isValid() &&
        model_.rowCount() > 0 && model_.columnCount() > 0) {
        // From a header cell, navigation enters the data cells at the nearest one.
        const int row = std::clamp(model_.CurrentRow(), 1, model_.rowCount());
        const int column = std::clamp(model_.CurrentColumn(), 1, model_.columnCount());
        selectionModel()->setCurrentIndex(model_.index(row - 1, column - 1),
                                          QItemSelectionModel::NoUpdate);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool BoardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner(*corner_);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void BoardGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int extra = LineWidth() - 1;
    if (extra <= 0 || !showGrid()) return;
    // The view draws its grid lines one pixel wide, on the last pixel of each row and column.
    // Zoomed, a line grows into the cell before it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    QPainter painter(viewport());
    const QHeaderView& columns = *horizontalHeader();
    const QHeaderView& rows = *verticalHeader();
    const int right = std::min(columns.length() - columns.offset(), viewport()->width());
    const int bottom = std::min(rows.length() - rows.offset(), viewport()->height());
    // Calls line(p) with the last pixel p of each section in sight.
    const auto each_section_end = [](const QHeaderView& header, int extent, const auto& line) {
        for (int i = std::max(header.logicalIndexAt(0), 0); i < header.count(); ++i) {
            const int end = header.sectionViewportPosition(i) + header.sectionSize(i) - 1;
            if (end - header.sectionSize(i) >= extent) break;
            line(end);
        }
    };
    each_section_end(rows, bottom,
                     [&](int y) { painter.fillRect(QRect(0, y - extra, right, extra), color); });
    each_section_end(columns, right,
                     [&](int x) { painter.fillRect(QRect(x - extra, 0, extra, bottom), color); });
}

void BoardGrid::PaintCorner(QWidget& corner) {
    QPainter painter(&corner);
    painter.setFont(font());
    PaintHeaderCell(painter, corner.rect(), model_.CornerText(), LineWidth());
}
