/*
 * Builds the reminders tab: a four-column list whose ID column is one pixel wide, a strip of six
 * filter buttons and a context menu. The button ids, 0 to 5 in the order listed, are the filter
 * codes passed to AlamStore.FillAlamList. Each fill records its date and marks missed rows.
 * TimeTick refills the today and tomorrow lists when the date changes, and otherwise marks rows
 * once m_nextMiss has passed. Moments are compared as "yyyy-MM-dd HH:mm:ss" strings, whose text
 * order is time order. Each change to stored reminders emits scheduleChanged.
 */
#include "RemindersTab.h"

#include "TFormAddAlam.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/Messages.h"
#include "store/TAlam.h"
#include "widgets/Fonts.h"
#include "widgets/ListFill.h"
#include "widgets/Menus.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Paints the list as a report with grid lines: texts centred after the ID, and a
// row's text red while missed, blue once seen.
class AlamRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() > 0) {
            option->displayAlignment = Qt::AlignCenter;
        }
        // Every cell reads its row's status column, so the whole row takes one colour.
        const QString status = index.siblingAtColumn(3).data().toString();
        if (status == TAlam::MissedText) {
            option->palette.setColor(QPalette::Text, QColor(255, 0, 0));
        } else if (status == TAlam::SeenText) {
            option->palette.setColor(QPalette::Text, QColor(0, 0, 255));
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Saved and restored so that the grid pen does not leak into later painting.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

RemindersTab::RemindersTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ts3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lv1 = new QTreeWidget(this);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setRootIsDecorated(false);
    lv1->setUniformRowHeights(true);
    lv1->setAllColumnsShowFocus(true);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setToolTip(QStringLiteral("点右键可以新建、修改和删除提醒"));
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    lv1->setItemDelegate(new AlamRowDelegate(lv1));
    ScaleFont(lv1, 13);
    lv1->setHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("提醒时间"), QStringLiteral("内容"), QStringLiteral("状态")});
    const int widths[] = {1, 200, 450, 100};
    for (int c = 0; c < 4; ++c) {
        lv1->setColumnWidth(c, widths[c]);
        if (c > 0) {
            lv1->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        }
    }
    // The width is set again after the minimum section size is lowered to 1, so that the ID column
    // can stay one pixel wide.
    lv1->header()->setMinimumSectionSize(1);
    lv1->setColumnWidth(0, 1);
    layout->addWidget(lv1, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(41);
    auto* strip = new QHBoxLayout(pnlBottom);
    strip->setContentsMargins(24, 0, 24, 0);
    strip->setSpacing(29);
    m_filters = new QButtonGroup(this);
    const struct
    {
        QRadioButton** button;
        const char* name;
        const char* text;
    } buttons[] = {
        {&rbToDay, "rbToDay", "今天的提醒"}, {&rbTomorrow, "rbTomorrow", "明天的提醒"},
        {&rbMiss, "rbMiss", "错过的提醒"},   {&rb1, "rb1", "看过的提醒"},
        {&rb2, "rb2", "每天的提醒"},         {&rbAll, "rbAll", "全部提醒"},
    };
    int code = 0;
    for (const auto& b : buttons) {
        *b.button = new QRadioButton(QString::fromUtf8(b.text), pnlBottom);
        (*b.button)->setObjectName(QLatin1String(b.name));
        (*b.button)->setMinimumWidth(97);
        // code++ numbers the buttons in array order, and CurrentFilter returns that number.
        m_filters->addButton(*b.button, code++);
        strip->addWidget(*b.button);
    }
    strip->addStretch(1);
    // Checked before idToggled is connected, so building the tab fills nothing; ShowToday does the
    // first fill.
    rbToDay->setChecked(true);
    layout->addWidget(pnlBottom);

    pmAlam = new QMenu(this);
    pmAlam->setObjectName(QStringLiteral("pmAlam"));
    NAddAlam = AddNamedAction(pmAlam, "NAddAlam", QStringLiteral("新建提醒"));
    NModAlam = AddNamedAction(pmAlam, "NModAlam", QStringLiteral("修改"));
    NDelAlam = AddNamedAction(pmAlam, "NDelAlam", QStringLiteral("删除"));

    // A filter applies when its button becomes selected, not when it is chosen again.
    connect(m_filters, &QButtonGroup::idToggled, this, guard([this](int id, bool on) {
                // idToggled also fires for the button being unchecked (on false), which must not
                // fill.
                if (on) {
                    FillAlamList(id);
                }
            }));
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmAlam->popup(lv1->viewport()->mapToGlobal(pos)); });
    connect(lv1, &QTreeWidget::itemDoubleClicked, this, guard([this] { NModAlamClick(); }));
    connect(NAddAlam, &QAction::triggered, this, guard([this] { NAddAlamClick(); }));
    connect(NModAlam, &QAction::triggered, this, guard([this] { NModAlamClick(); }));
    connect(NDelAlam, &QAction::triggered, this, guard([this] { NDelAlamClick(); }));
}

int RemindersTab::CurrentFilter() const
{
    return m_filters->checkedId();
}

void RemindersTab::FillAlamList(int filter)
{
    lv1->clear(); // a failed query leaves the list empty, not stale
    const QDateTime now = Clock::now();
    m_filledOn = now.date();
    FillListView(AlamStore.FillAlamList(filter), lv1, false);
    // The same instant is recorded as m_filledOn and used to mark missed rows.
    markMissed(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    emit scheduleChanged();
}

void RemindersTab::TimeTick(const QDateTime& now)
{
    const int filter = CurrentFilter();
    // m_filledOn is invalid until the first fill. Only the today and tomorrow lists depend on the
    // date, so the others are never refilled here.
    if (m_filledOn.isValid() && now.date() != m_filledOn && (filter == TAlam::Today || filter == TAlam::Tomorrow)) {
        // The same row stays chosen if the new day lists it too.
        const QTreeWidgetItem* current = lv1->currentItem();
        // Only a row that is current and also selected is kept; it is looked up again by exact ID
        // in column 0.
        const QString id = current && current->isSelected() ? current->text(0) : QString();
        FillAlamList(filter);
        const QList<QTreeWidgetItem*> found =
            id.isEmpty() ? QList<QTreeWidgetItem*>() : lv1->findItems(id, Qt::MatchExactly, 0);
        if (!found.isEmpty()) {
            lv1->setCurrentItem(found.first());
        }
        return;
    }
    const QString text = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One comparison a second while nothing is about to pass.
    if (!m_nextMiss.isEmpty() && m_nextMiss < text) {
        markMissed(text);
    }
}

void RemindersTab::markMissed(const QString& now)
{
    // Cleared first, so that a list with no future unseen moment leaves TimeTick nothing to
    // compare.
    m_nextMiss.clear();
    for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lv1->topLevelItem(i);
        const QString when = item->text(1);
        // Rows that already have any status, or whose time text is not a full moment, are skipped.
        if (!item->text(3).isEmpty() || !TAlam::IsMomentText(when)) {
            continue;
        }
        // A moment equal to now is not yet missed; it becomes m_nextMiss and turns red on the next
        // tick.
        if (when < now) {
            item->setText(3, TAlam::MissedText);
            lv1->viewport()->update(lv1->visualItemRect(item));
        } else if (m_nextMiss.isEmpty() || when < m_nextMiss) {
            m_nextMiss = when;
        }
    }
}

void RemindersTab::ShowToday()
{
    FillAlamList(TAlam::Today);
}

void RemindersTab::Refill()
{
    FillAlamList(CurrentFilter());
}

void RemindersTab::showAll()
{
    if (rbAll->isChecked()) {
        FillAlamList(TAlam::All);
    } else {
        // Checking a button that is already checked toggles nothing, which is why the branch above
        // fills directly.
        rbAll->setChecked(true); // fills through the button's handler
    }
}

void RemindersTab::ShowFound(const QString& id)
{
    auto find = [this, &id]() -> QTreeWidgetItem* {
        for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
            if (lv1->topLevelItem(i)->text(0) == id) {
                return lv1->topLevelItem(i);
            }
        }
        return nullptr;
    };
    QTreeWidgetItem* item = find();
    // A row that the current filter hides is looked for again under all reminders before the
    // search gives up.
    if (!item) {
        showAll();
        item = find();
    }
    if (!item) {
        throw EAppError(QStringLiteral("该提醒已不存在！"));
    }
    lv1->setCurrentItem(item);
    lv1->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    lv1->setFocus();
}

void RemindersTab::NAddAlamClick()
{
    if (ShowAddAlamDlg() == mrOk) {
        // The list switches to all reminders, so the added row shows whatever filter was selected.
        showAll();
    }
}

void RemindersTab::NModAlamClick()
{
    QTreeWidgetItem* item = lv1->currentItem();
    if (!item || !item->isSelected()) {
        return;
    }
    if (ShowModAlamDlg(item->text(0)) == mrOk) {
        showAll();
    }
}

void RemindersTab::NDelAlamClick()
{
    QTreeWidgetItem* item = lv1->currentItem();
    if (!item || !item->isSelected()) {
        return;
    }
    if (!AskConfirm(QStringLiteral("确实要删除 ") + item->text(2) + QStringLiteral(" 吗？"))) {
        return;
    }
    // The store is changed first, so a DeleteAlam that throws leaves the row in the list.
    AlamStore.DeleteAlam(item->text(0));
    delete item;
    emit scheduleChanged();
}

void RemindersTab::WMAlamDelete(int id)
{
    const QString text = QString::number(id);
    AlamStore.DeleteAlam(text);
    // Walks backwards because takeTopLevelItem moves the later rows up by one.
    for (int i = lv1->topLevelItemCount() - 1; i >= 0; --i) {
        if (lv1->topLevelItem(i)->text(0) == text) {
            delete lv1->takeTopLevelItem(i);
        }
    }
    emit scheduleChanged();
}

void RemindersTab::WMAlamSnooze(int id, const QDateTime& moment)
{
    AlamStore.Snooze(QString::number(id), moment);
    // Stored: a list that fails to fill again is a matter of its own.
    Guarded([this] { Refill(); });
}

void RemindersTab::WMAlamSeen(int id)
{
    const QString text = QString::number(id);
    AlamStore.SetAlamSeen(text);
    for (int i = lv1->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = lv1->topLevelItem(i);
        if (item->text(0) == text) {
            // Once it has a status, the row is skipped by markMissed and never turns red.
            item->setText(3, TAlam::SeenText);
            // The colour belongs to the whole row, not only to the changed cell.
            lv1->viewport()->update(lv1->visualItemRect(item));
        }
    }
    emit scheduleChanged();
}
