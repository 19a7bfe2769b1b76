/*
 * A read-only, row-selecting table view that paints its own striped cells and grid lines, sorts by
 * header clicks through a ResultSetModel, and keeps column layout across model resets. A delegate
 * draws each cell with odd or even background, one line of text, and the row and column lines in
 * the grid's colours. Before a reset, column names, widths and hidden flags are remembered. They
 * are put back afterwards only when the columns are the same. Fitted widths grow with FitRow, are
 * capped at half the viewport and reapplied on resize, except in columns the user resized.
 */
#include "TZentDBGrid.h"

#include "ResultSetModel.h"
#include "base/ExceptionHandler.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class StripedCellDelegate : public QStyledItemDelegate
{
public:
    explicit StripedCellDelegate(TZentDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid)
    {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // A selected cell takes the highlight background, but the highlighted text colour is used
        // only while the grid has focus; unfocused, the text keeps its normal colour.
        const bool selected = cell.state & QStyle::State_Selected;
        const bool focused = m_grid->hasFocus();
        // Record numbers count from 1: the first row has the odd colour.
        const int recordNumber = index.row() + 1;
        QColor background = recordNumber % 2 ? m_grid->GridOddColor : m_grid->GridEvenColor;
        QColor text = cell.palette.color(QPalette::Text);
        if (selected) {
            background = cell.palette.color(QPalette::Highlight);
            if (focused) {
                text = cell.palette.color(QPalette::HighlightedText);
            }
        }
        painter->save();
        painter->fillRect(cell.rect, background);
        painter->setPen(text);
        // Two pixels of padding on each side, and the clip keeps long text inside the cell.
        const QRect textRect = cell.rect.adjusted(2, 0, -2, 0);
        painter->setClipRect(cell.rect);
        // One line per cell: line breaks of a remark show as blanks.
        QString shown = cell.text;
        for (QChar& c : shown) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator) {
                c = QLatin1Char(' ');
            }
        }
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->setPen(m_grid->GriddingRowColor);
        // Only the bottom and right edges are drawn, so each line between neighbouring cells is
        // drawn once.
        painter->drawLine(cell.rect.bottomLeft(), cell.rect.bottomRight());
        painter->setPen(m_grid->GriddingColColor);
        painter->drawLine(cell.rect.topRight(), cell.rect.bottomRight());
        painter->restore();
    }

private:
    TZentDBGrid* m_grid;
};

// Prefixes that mark the sorted column's title; TitleClick strips them from every title before
// marking one.
const QString kUp = QStringLiteral("▲");
const QString kDown = QStringLiteral("▼");

} // namespace

TZentDBGrid::TZentDBGrid(QWidget* parent)
    : QTableView(parent), GridOddColor(palette().color(QPalette::Base)), GridEvenColor(255, 251, 240),
      GriddingRowColor(166, 202, 240), GriddingColColor(166, 202, 240)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false); // the cell painter draws the lines in their own colours
    setWordWrap(false);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    // Fixed row height: font height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    // Qt's own indicator stays off; the direction shows as the ▲ or ▼ prefix in the title.
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegate(new StripedCellDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, guard([this](int column) { TitleClick(column); }));
}

void TZentDBGrid::setGridOddColor(const QColor& c)
{
    GridOddColor = c;
}

void TZentDBGrid::setGridEvenColor(const QColor& c)
{
    GridEvenColor = c;
}

void TZentDBGrid::setGriddingRowColor(const QColor& c)
{
    GriddingRowColor = c;
}

void TZentDBGrid::setGriddingColColor(const QColor& c)
{
    GriddingColColor = c;
}

void TZentDBGrid::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model()) {
        // Drops every connection from the old model to this grid, including the reset handlers
        // made below.
        disconnect(old, nullptr, this, nullptr);
    }
    QTableView::setModel(model);
    if (model) {
        // The reset signals bracket each model reset, so the column layout survives a re-query.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TZentDBGrid::rememberColumns);
        connect(model, &QAbstractItemModel::modelReset, this, &TZentDBGrid::restoreColumns);
    }
}

void TZentDBGrid::rememberColumns()
{
    // Cleared first, so an earlier layout is never restored over a model that is not a
    // ResultSetModel.
    m_columnNames.clear();
    m_widths.clear();
    m_hidden.clear();
    auto* rows = qobject_cast<ResultSetModel*>(model());
    if (!rows) {
        return;
    }
    for (int c = 0; c < rows->columnCount(); ++c) {
        const QString name = rows->fieldName(c);
        m_columnNames << name;
        m_widths.insert(name, columnWidth(c));
        m_hidden.insert(name, isColumnHidden(c));
    }
}

void TZentDBGrid::restoreColumns()
{
    auto* rows = qobject_cast<ResultSetModel*>(model());
    if (!rows) {
        return;
    }
    QStringList names;
    for (int c = 0; c < rows->columnCount(); ++c) {
        names << rows->fieldName(c);
    }
    // Any change in column names or their order leaves the widths the reset gave.
    if (names != m_columnNames) {
        return;
    }
    for (int c = 0; c < names.size(); ++c) {
        setColumnWidth(c, m_widths.value(names[c]));
        setColumnHidden(c, m_hidden.value(names[c]));
    }
}

void TZentDBGrid::TitleClick(int column)
{
    auto* rows = qobject_cast<ResultSetModel*>(model());
    if (!rows || !rows->isOpen() || column < 0 || column >= rows->columnCount()) {
        return;
    }
    for (int c = 0; c < rows->columnCount(); ++c) {
        const QString title = rows->title(c);
        if (title.startsWith(kUp) || title.startsWith(kDown)) {
            // mid(1) removes the one-character arrow.
            rows->setTitle(c, title.mid(1));
        }
    }
    const QString field = rows->fieldName(column);
    const QString title = rows->title(column);
    QString sort = rows->sortOrder();
    // A sort string without the field's name starts ascending on that field, ascending turns
    // descending, and descending turns back to ascending. Example: "URL" becomes "URL DESC" with
    // ▼; clicking again removes DESC, leaving "URL " with ▲.
    if (sort.isEmpty() || !sort.contains(field)) {
        sort = field;
        rows->setTitle(column, kUp + title);
    } else if (sort.contains(QLatin1String("DESC"))) {
        sort.remove(sort.indexOf(QLatin1String("DESC")), 4);
        rows->setTitle(column, kUp + title);
    } else {
        sort += QStringLiteral(" DESC");
        rows->setTitle(column, kDown + title);
    }
    // Read before the resort, so the cursor moves to the top row in the same column, or column 0
    // when none was current.
    const int current = currentIndex().column();
    rows->setSortOrder(sort);
    if (rows->rowCount() > 0) {
        setCurrentIndex(rows->index(0, std::max(current, 0)));
    }
}

void TZentDBGrid::SetSortOrder(const QString& order)
{
    auto* rows = qobject_cast<ResultSetModel*>(model());
    if (!rows || !rows->isOpen()) {
        return;
    }
    // The field is the text before the first blank: "URL DESC" gives "URL".
    const QString field = order.section(QLatin1Char(' '), 0, 0);
    for (int c = 0; c < rows->columnCount(); ++c) {
        if (rows->fieldName(c) == field) {
            rows->setSortOrder(order);
            // The title is rebuilt from the field name, with ▼ when the order contains DESC, else
            // ▲.
            rows->setTitle(c, (order.contains(QLatin1String("DESC")) ? kDown : kUp) + field);
            return;
        }
    }
}

void TZentDBGrid::SetFittedWidths(const std::vector<int>& widths)
{
    m_fitted = widths;
    // -1 marks each column as not yet set by this grid, so the first apply sets all of them.
    m_applied.assign(widths.size(), -1);
    applyFittedWidths();
}

void TZentDBGrid::FitRow(int row)
{
    QAbstractItemModel* rows = model();
    if (!rows || row < 0 || row >= rows->rowCount()) {
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    // Only columns that have a fitted width are measured.
    const int columns = std::min(rows->columnCount(), static_cast<int>(m_fitted.size()));
    for (int c = 0; c < columns; ++c) {
        // Measured as painted: one line, line breaks as blanks.
        QString text = rows->index(row, c).data().toString();
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const auto i = static_cast<size_t>(c);
        // Widths only grow: text width plus 4 pixels, matching the painter's 2-pixel padding on
        // each side.
        m_fitted[i] = std::max(m_fitted[i], metrics.horizontalAdvance(text) + 4);
    }
    applyFittedWidths();
}

void TZentDBGrid::applyFittedWidths()
{
    // At least 1, so a viewport not yet laid out still gives a positive cap. Example: a 600-pixel
    // viewport caps each column at 300.
    const int half = std::max(viewport()->width() / 2, 1);
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns && c < static_cast<int>(m_fitted.size()); ++c) {
        const auto i = static_cast<size_t>(c);
        // A width that differs from the one last applied was set by the user, and the column is
        // left alone.
        if (m_applied[i] >= 0 && columnWidth(c) != m_applied[i]) {
            continue; // the user's width
        }
        m_applied[i] = std::min(m_fitted[i], half);
        setColumnWidth(c, m_applied[i]);
    }
}

void TZentDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The cap depends on the viewport's width, so widths are worked out again after every resize.
    applyFittedWidths();
}
