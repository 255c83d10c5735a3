/*
 * Presents a BoardTable to Qt as a table model whose every index is shifted by one, so that table
 * row 0 and column 0 become header sections and the rest become data cells. Text and colours are
 * read from the table on each request; the model itself keeps only the shape last published
 * (rows_, columns_) and the row marks. It registers itself as the table's listener for its whole
 * life. TableChanged turns each batch of table changes into either a reset or header and data
 * signals over the shifted ranges.
 */
#include "board_table_model.h"

#include <algorithm>

namespace {

// Takes bits 16 to 23 as red, 8 to 15 as green and 0 to 7 as blue, ignoring any higher bits; for
// example 0x336699 gives (51, 102, 153).
QColor ColorOf(Rgb rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

}  // namespace

BoardTableModel::BoardTableModel(BoardTable& table, QColor data_back, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      data_back_(data_back),
      rows_(table.RowCount()),
      columns_(table.ColumnCount()) {
    table_.SetListener(this);
}

BoardTableModel::~BoardTableModel() {
    // Unhooks the model so that the table calls no listener once the model is gone.
    table_.SetListener(nullptr);
}

// The count comes from the shape last published, not from the table, so Qt sees one size until a
// reset announces another; the header row is left out, so a shape of 5 rows gives 4 model rows.
int BoardTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_ - 1;
}

int BoardTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_ - 1;
}

QVariant BoardTableModel::data(const QModelIndex& index, int role) const {
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    // Between a change of shape and its publication the table may be smaller than the model.
    if (!index.isValid() || row >= table_.RowCount() || column >= table_.ColumnCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(table_.Text(row, column));
    case Qt::BackgroundRole: {
        const Rgb back = table_.BackColor(row, column);
        // Cells still at the table's default colour take the data background given at
        // construction.
        return back == BoardTable::kDefaultColor ? data_back_ : ColorOf(back);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant BoardTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Horizontal section s reads table cell (0, s + 1) and vertical section s reads (s + 1, 0);
    // for example, vertical section 2 is table row 3, column 0.
    const int row = orientation == Qt::Horizontal ? 0 : section + 1;
    const int column = orientation == Qt::Horizontal ? section + 1 : 0;
    if (section < 0 || row >= table_.RowCount() || column >= table_.ColumnCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(table_.Text(row, column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Marks are kept by table row and show only on the vertical header.
        if (orientation == Qt::Vertical && marks_.contains(row)) return marks_.value(row);
        return {};
    default:
        return {};
    }
}

void BoardTableModel::SetRowMark(int table_row, const QColor& color) {
    if (table_row < 1) return;
    // An absent row reads as an invalid colour, so clearing an unmarked row, like repeating a
    // row's colour, returns here without a signal.
    if (marks_.value(table_row) == color) return;
    if (color.isValid()) {
        marks_.insert(table_row, color);
    } else {
        marks_.remove(table_row);
    }
    // A mark beyond the published shape is still stored, but it is signalled only for rows that
    // have a header section, which is table_row - 1.
    if (table_row < rows_) emit headerDataChanged(Qt::Vertical, table_row - 1, table_row - 1);
}

void BoardTableModel::ClearRowMarks() {
    if (marks_.isEmpty()) return;
    marks_.clear();
    // Sections 0 to rows_ - 2 are every vertical header section of the published shape.
    if (rows_ > 1) emit headerDataChanged(Qt::Vertical, 0, rows_ - 2);
}

QString BoardTableModel::CornerText() const {
    return QString::fromStdString(table_.Text(0, 0));
}

QModelIndex BoardTableModel::CurrentIndex() const {
    const int row = table_.CurrentRow();
    const int column = table_.CurrentColumn();
    // Header cells and cells outside the published shape have no model index.
    if (row == 0 || column == 0 || row >= rows_ || column >= columns_) return {};
    return index(row - 1, column - 1);
}

void BoardTableModel::SetCurrentCell(int table_row, int table_column) {
    table_.SetCurrentCell(table_row, table_column);
}

void BoardTableModel::TableChanged(const BoardTable& table, const TableChanges& changes) {
    // A reset re-reads every count and cell, so after it all three signals go out and the cell
    // ranges are skipped.
    if (changes.shape) {
        beginResetModel();
        rows_ = table.RowCount();
        columns_ = table.ColumnCount();
        endResetModel();
        emit ShapeChanged();
        emit CornerTextChanged();
        emit CurrentCellMoved();
        return;
    }
    // The range, in table coordinates, is split into the corner, the header row, the header column
    // and the data block; rows 0 to 3 by columns 0 to 2 give the corner signal, horizontal
    // sections 0 to 1, vertical sections 0 to 2, and dataChanged from (0, 0) to (2, 1).
    if (changes.CellsChanged()) {
        const int first_row = changes.first_row;
        const int last_row = changes.last_row;
        const int first_column = changes.first_column;
        const int last_column = changes.last_column;
        if (first_row == 0 && first_column == 0) emit CornerTextChanged();
        if (first_row == 0 && last_column >= 1) {
            emit headerDataChanged(Qt::Horizontal, std::max(first_column, 1) - 1, last_column - 1);
        }
        if (first_column == 0 && last_row >= 1) {
            emit headerDataChanged(Qt::Vertical, std::max(first_row, 1) - 1, last_row - 1);
        }
        if (last_row >= 1 && last_column >= 1) {
            emit dataChanged(index(std::max(first_row, 1) - 1, std::max(first_column, 1) - 1),
                             index(last_row - 1, last_column - 1));
        }
    }
    // Sent for any batch that moved the current cell, whether or not cells changed with it.
    if (changes.current_cell) emit CurrentCellMoved();
}
