/*
 * Builds the URL tab: a splitter with the group tree on the left and the address grid on the
 * right, each with its own context menu. Every action and click is wired through guard to the
 * tab's handlers. FillGrid asks IEStore for a group's rows and binds a ResultSetModel over
 * DbAccess->GridQuery. m_fills counts those fills, so a command that moves the tree selection can
 * tell whether currentItemChanged already refilled the grid and fill it only if not. KeepingPlace
 * wraps refills that should keep the sort order and the current address.
 */
#include "UrlsTab.h"

#include "BookmarkCommands.h"
#include "TFormAddIE.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/Messages.h"
#include "base/ShellOpen.h"
#include "groups/TZentTree.h"
#include "store/TDbAccess.h"
#include "store/TIE.h"
#include "widgets/ListFill.h"
#include "widgets/Menus.h"
#include "widgets/ResultSetModel.h"
#include "widgets/TZentDBGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

UrlsTab::UrlsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ts1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setHandleWidth(3);
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1);

    pnl2 = new QWidget(spl1);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    auto* left = new QVBoxLayout(pnl2);
    left->setContentsMargins(0, 0, 0, 0);
    tvIE = new QTreeWidget(pnl2);
    tvIE->setObjectName(QStringLiteral("tvIE"));
    tvIE->setIndentation(19);
    tvIE->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(tvIE);

    pnl3 = new QWidget(spl1);
    pnl3->setObjectName(QStringLiteral("pnl3"));
    auto* right = new QVBoxLayout(pnl3);
    right->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new TZentDBGrid(pnl3);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGridEvenColor(QColor(255, 251, 240));
    DBGrid1->setToolTip(QStringLiteral("点右键可以新建、修改和删除网址"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(DBGrid1);

    spl1->addWidget(pnl2);
    spl1->addWidget(pnl3);
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({200, 584});

    pmIEType = new QMenu(this);
    pmIEType->setObjectName(QStringLiteral("pmIEType"));
    NAddIEType = AddNamedAction(pmIEType, "NAddIEType", QStringLiteral("新建组"));
    NModIeType = AddNamedAction(pmIEType, "NModIeType", QStringLiteral("重命名组"));
    NDelIEType = AddNamedAction(pmIEType, "NDelIEType", QStringLiteral("删除组"));
    pmIEType->addSeparator()->setObjectName(QStringLiteral("N4"));
    N5 = AddNamedAction(pmIEType, "N5", QStringLiteral("新建网址"));
    pmIEType->addSeparator();
    NImportIE = AddNamedAction(pmIEType, "NImportIE", QStringLiteral("导入书签…"));
    NExportIE = AddNamedAction(pmIEType, "NExportIE", QStringLiteral("导出书签…"));
    pmIE = new QMenu(this);
    pmIE->setObjectName(QStringLiteral("pmIE"));
    N1 = AddNamedAction(pmIE, "N1", QStringLiteral("新建"));
    N2 = AddNamedAction(pmIE, "N2", QStringLiteral("修改"));
    N3 = AddNamedAction(pmIE, "N3", QStringLiteral("删除"));
    pmIE->addSeparator()->setObjectName(QStringLiteral("N6"));
    N8 = AddNamedAction(pmIE, "N8", QStringLiteral("打开网页"));

    // The menu acts on the group under the pointer: it becomes the selected one
    // first, and the grid follows as after a click.
    connect(tvIE, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right-click on empty space leaves the selection as it is, and the menu acts on the
        // current group.
        if (QTreeWidgetItem* item = tvIE->itemAt(pos)) {
            tvIE->setCurrentItem(item);
        }
        pmIEType->popup(tvIE->viewport()->mapToGlobal(pos));
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmIE->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
    // The grid follows the selection however it moves: mouse, keys, a command.
    connect(tvIE, &QTreeWidget::currentItemChanged, this, guard([this] { tvIEClick(); }));
    // A click on the group already shown lists it again; a click that moves the
    // selection has listed it already.
    tvIE->viewport()->installEventFilter(this);
    // std::exchange also clears the item stored at press, so a click that arrives without a fresh
    // press never matches.
    connect(tvIE, &QTreeWidget::itemClicked, this, guard([this](QTreeWidgetItem* item, int) {
                if (item == std::exchange(m_currentAtPress, nullptr)) {
                    tvIEClick();
                }
            }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, guard([this] { N8Click(); }));
    connect(NAddIEType, &QAction::triggered, this, guard([this] { NAddIETypeClick(); }));
    connect(NModIeType, &QAction::triggered, this, guard([this] { NModIeTypeClick(); }));
    connect(NDelIEType, &QAction::triggered, this, guard([this] { NDelIETypeClick(); }));
    connect(N5, &QAction::triggered, this, guard([this] { N5Click(); }));
    // The grid menu's 新建 runs the same handler as the tree menu's 新建网址.
    connect(N1, &QAction::triggered, this, guard([this] { N5Click(); }));
    connect(NImportIE, &QAction::triggered, this, guard([this] { ImportBookmarksCommand(*this); }));
    connect(NExportIE, &QAction::triggered, this, guard([this] { ExportBookmarksCommand(*this); }));
    connect(N2, &QAction::triggered, this, guard([this] { N2Click(); }));
    connect(N3, &QAction::triggered, this, guard([this] { N3Click(); }));
    connect(N8, &QAction::triggered, this, guard([this] { N8Click(); }));
}

void UrlsTab::setTree(TZentTree* tree)
{
    IETypeTree = tree;
}

void UrlsTab::ShowAll()
{
    FillGrid(0);
}

int UrlsTab::SelectedGroup() const
{
    return IETypeTree->CurrentIndex();
}

QString UrlsTab::SelectedGroupName() const
{
    QTreeWidgetItem* node = IETypeTree->Selected();
    // No selection and the root both read as 全部, matching what FillGrid(0) lists.
    return node && node != IETypeTree->Root() ? node->text(0) : QStringLiteral("全部");
}

bool UrlsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvIE->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Taken before the tree handles the press and moves the current item; the event still
        // passes on unchanged.
        m_currentAtPress = tvIE->currentItem();
    }
    return QWidget::eventFilter(watched, event);
}

void UrlsTab::FillGrid(int group)
{
    // Incremented before the fill itself, so any fill that starts is visible to callers comparing
    // m_fills.
    ++m_fills;
    IEStore.FillGrid(group);
    // The grid shows the database's grid rows; bound once, or again after the
    // database object changed.
    if (!GridRows || GridRows->rows() != &DbAccess->GridQuery) {
        // The old model is deleted only after the grid holds the new one, so the view never refers
        // to a freed model.
        ResultSetModel* old = GridRows;
        GridRows = new ResultSetModel(&DbAccess->GridQuery, this);
        DBGrid1->setModel(GridRows);
        delete old;
    }
    FitColumns(DBGrid1);
    // Column 0 stays hidden after every fill, which is why current cells are placed in column 1 or
    // later.
    DBGrid1->setColumnHidden(0, true);
}

void UrlsTab::KeepingPlace(const std::function<void()>& refill)
{
    // Everything to restore is read before the refill: sort string, current row's ID and column,
    // the column at least 1 so hidden column 0 never becomes current.
    const QString order = GridRows ? GridRows->sortOrder() : QString();
    const int row = currentRow();
    const QString id = row >= 0 ? cell(row, QStringLiteral("ID")) : QString();
    const int column = std::max(DBGrid1->currentIndex().column(), 1);
    refill();
    if (!GridRows) {
        return;
    }
    // The order is set again before the row is searched, so the row is found at its sorted
    // position.
    if (!order.isEmpty()) {
        DBGrid1->SetSortOrder(order);
    }
    // When there was no row before, or the address is gone after the refill, the grid's own
    // current cell is left as it is.
    const int found = id.isEmpty() ? -1 : GridRows->findRow(QStringLiteral("ID"), id);
    if (found >= 0) {
        DBGrid1->setCurrentIndex(GridRows->index(found, column));
    }
}

int UrlsTab::currentRow() const
{
    const int rows = GridRows ? GridRows->rowCount() : 0;
    if (rows == 0) {
        return -1;
    }
    const int row = DBGrid1->currentIndex().row();
    // With rows but no valid current index, row 0 is used. Example: 5 rows and current -1 gives 0,
    // so commands act on the first address.
    return row >= 0 && row < rows ? row : 0;
}

QString UrlsTab::cell(int row, const QString& field) const
{
    return GridRows ? GridRows->text(row, field) : QString();
}

void UrlsTab::tvIEClick()
{
    // With no selected node the grid keeps what it shows.
    if (IETypeTree->Selected()) {
        // In the order the user chose, from group to group.
        KeepingPlace([this] { FillGrid(SelectedGroup()); });
    }
}

void UrlsTab::NAddIETypeClick()
{
    const quint64 fills = m_fills;
    // The new group is selected, and the grid has followed it (no rows).
    if (IETypeTree->AddGroupDlg() && m_fills == fills) {
        // AddGroupDlg selects the new group; if that change has not filled the grid (m_fills
        // unchanged), it is filled here so the new, empty group shows.
        FillGrid(IETypeTree->CurrentIndex());
    }
}

void UrlsTab::NModIeTypeClick()
{
    IETypeTree->RenameInPlace();
}

void UrlsTab::NDelIETypeClick()
{
    if (!IETypeTree->Selected()) {
        return;
    }
    // Its addresses go with it: the question says how many.
    const int count = IEStore.CountByType(SelectedGroup());
    const QString name = IETypeTree->Selected()->text(0);
    KeepingPlace([&] {
        const quint64 fills = m_fills;
        // When the group holds no addresses, the question text passed is empty.
        IETypeTree->DeleteGroup(
            count > 0 ? QStringLiteral("确定要删除 %1 分组及其中的 %2 个网址吗？").arg(name).arg(count) : QString());
        // The grid has followed the selection to a neighbour, unless it stayed.
        if (m_fills == fills) {
            tvIEClick();
        }
    });
}

void UrlsTab::N5Click()
{
    // Also after "保存后继续新建" and then Cancel: what was saved shows at once.
    QStringList saved;
    ShowAddIEDlg(SelectedGroup(), SelectedGroupName(), &saved);
    // Refresh and column fitting run only when at least one address was stored, whatever the
    // dialog returned.
    if (!saved.isEmpty()) {
        KeepingPlace([] { DbAccess->RefreshGrid(); });
        // Run after the refresh so the IDs are searched in the refreshed, re-sorted rows.
        fitRows(saved);
    }
}

void UrlsTab::fitRows(const QStringList& ids)
{
    for (const QString& id : ids) {
        const int row = GridRows ? GridRows->findRow(QStringLiteral("ID"), id) : -1;
        if (row >= 0) {
            DBGrid1->FitRow(row);
        }
    }
}

void UrlsTab::N2Click()
{
    const int row = currentRow();
    if (row < 0) {
        return;
    }
    const QString id = cell(row, QStringLiteral("ID"));
    if (ShowModIEDlg(id) == mrOk) {
        KeepingPlace([] { DbAccess->RefreshGrid(); });
        fitRows({id});
    }
}

void UrlsTab::N3Click()
{
    const int row = currentRow();
    if (row < 0) {
        return;
    }
    const QString id = cell(row, QStringLiteral("ID"));
    const QString title = cell(row, QStringLiteral("标题"));
    if (AskConfirm(QStringLiteral("确实要删除：＂") + title + QStringLiteral("＂吗?"))) {
        // The deleted ID is not found after the refill, so KeepingPlace leaves the current cell
        // where the grid puts it.
        KeepingPlace([&] { IEStore.DeleteIE(id); });
    }
}

void UrlsTab::N8Click()
{
    const int row = currentRow();
    if (row < 0) {
        return;
    }
    const QString address = cell(row, QStringLiteral("网址"));
    // A blank or whitespace-only address opens nothing.
    if (!address.trimmed().isEmpty()) {
        ShellOpen(window(), address);
    }
}

void UrlsTab::ShowFound(int group, const QString& id)
{
    QTreeWidgetItem* node = IETypeTree->Root();
    // Group 0 skips the search and stays on the root; a number matching no node also falls back to
    // the root.
    for (QTreeWidgetItemIterator it(tvIE); *it && group != 0; ++it) {
        if (TZentTree::SelfIndexOf(*it) == group) {
            node = *it;
            break;
        }
    }
    // Shown in the order the user chose.
    const QString order = GridRows ? GridRows->sortOrder() : QString();
    // Sets the order again before each search, because show() may refill the grid.
    auto findRow = [this, &id, &order] {
        if (!order.isEmpty()) {
            DBGrid1->SetSortOrder(order);
        }
        return GridRows ? GridRows->findRow(QStringLiteral("ID"), id) : -1;
    };
    // Ancestors are expanded so the node can be seen before it is scrolled to.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
        up->setExpanded(true);
    }
    // The grid follows the selection; listed again when it was selected already.
    const auto show = [this](QTreeWidgetItem* group) {
        const quint64 fills = m_fills;
        tvIE->setCurrentItem(group);
        // The same test as in NAddIETypeClick: if the node was already current, no signal fires
        // and the grid is filled here.
        if (m_fills == fills) {
            FillGrid(TZentTree::SelfIndexOf(group));
        }
    };
    show(node);
    tvIE->scrollToItem(node);
    int row = findRow();
    if (row < 0 && node != IETypeTree->Root()) {
        // Moved to another group since the search.
        show(IETypeTree->Root());
        row = findRow();
    }
    if (row < 0) {
        // Reached only when the address is found neither in its group nor under the root.
        throw EAppError(QStringLiteral("该网址已不存在！"));
    }
    // Column 1, the first visible column.
    const QModelIndex cell = GridRows->index(row, 1);
    DBGrid1->setCurrentIndex(cell);
    DBGrid1->scrollTo(cell, QAbstractItemView::PositionAtCenter);
    DBGrid1->setFocus();
}
