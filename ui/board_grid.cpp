#include "board_grid.h"

#include "board_table_model.h"
#include "fonts.h"
#include "twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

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
void PaintHeaderCell(QPainter& painter, const QRect& cell, const QString& text, int line,
                     const QColor& face = {}) {
    const QPalette colors = QApplication::palette();
    painter.fillRect(cell, face.isValid() ? face : colors.color(QPalette::Button));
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
                        grid.LineWidth(),
                        model()->headerData(logical_index, orientation(), Qt::BackgroundRole)
                            .value<QColor>());
        painter->restore();
    }
};

}  // namespace

// Paints the cells as the style does, but for a cut text and the marked current cell.
class BoardCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool mark_current = false;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (Marked(option)) {
            // A frame two pixels wide inside the cell, clear of the grid lines.
            const QRect cell = option.rect;
            constexpr int kWidth = 2;
            const QColor frame(static_cast<QRgb>(kMarkFrame));
            painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), kWidth), frame);
            painter->fillRect(QRect(cell.left(), cell.bottom() + 1 - kWidth, cell.width(), kWidth),
                              frame);
            painter->fillRect(QRect(cell.left(), cell.top(), kWidth, cell.height()), frame);
            painter->fillRect(QRect(cell.right() + 1 - kWidth, cell.top(), kWidth, cell.height()),
                              frame);
        }
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event != nullptr && event->type() == QEvent::ToolTip) {
            QStyleOptionViewItem shown = option;
            QStyledItemDelegate::initStyleOption(&shown, index);
            if (!Fits(shown)) {
                // Until the pointer leaves the cell, whose place is the viewport's.
                QToolTip::showText(event->globalPos(), shown.text, view->viewport(), option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        const bool marked = Marked(*option);
        QStyledItemDelegate::initStyleOption(option, index);
        if (marked) {
            option->backgroundBrush = QColor(static_cast<QRgb>(kMarkFill));
            option->palette.setColor(QPalette::Text, QColor(static_cast<QRgb>(kMarkText)));
            // The frame takes the place of the style's focus frame.
            option->state &= ~QStyle::State_HasFocus;
        }
        // A part of a number reads as another number: the "#" signs say that it does not fit.
        if (!Fits(*option)) option->text = CutSigns(*option);
    }

private:
    static constexpr QRgb kMarkFill = 0x0066CC;  // a strong blue
    static constexpr QRgb kMarkText = 0xFFFFFF;
    static constexpr QRgb kMarkFrame = 0x000000;

    bool Marked(const QStyleOptionViewItem& option) const {
        return mark_current && option.state.testFlag(QStyle::State_HasFocus);
    }

    // Where the style writes a cell's text: the text area less its margins.
    static QRect TextRoom(const QStyleOptionViewItem& option) {
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
            .adjusted(margin, 0, -margin, 0);
    }

    // Whether the style would write the text whole, measured as the style measures it.
    static bool Fits(const QStyleOptionViewItem& option) {
        if (option.text.isEmpty()) return true;
        const QRect room = TextRoom(option);
        QTextLayout layout(option.text, option.font);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(room.width());
        layout.endLayout();
        return line.naturalTextWidth() <= room.width();
    }

    // As many "#" as the text area holds, one at least.
    static QString CutSigns(const QStyleOptionViewItem& option) {
        const QFontMetricsF metrics(option.font);
        const double room = TextRoom(option).width();
        QString signs(QLatin1Char('#'));
        while (metrics.horizontalAdvance(signs + QLatin1Char('#')) <= room) {
            signs += QLatin1Char('#');
        }
        return signs;
    }
};

BoardGrid::BoardGrid(BoardTableModel& model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(&model_);
    delegate_ = new BoardCellDelegate(this);
    setItemDelegate(delegate_);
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

void BoardGrid::SetCurrentCellMarked(bool marked) {
    delegate_->mark_current = marked;
    viewport()->update();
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
