/*
 * Keeps one top-level window that lists missed reminders, and sends the user's answer for them to
 * the main window. ShowMissed creates the window the first time and merges new rows into it
 * without repeating an ID. It then shows and raises the window on the next event-loop turn.
 * g_current tracks the window and turns null once the window deletes itself on close. Answers go
 * through answer, which works on the selected rows or, after confirmation, on all of them. It
 * removes each row once its answer was sent without failure, and closes the window when the list
 * is empty.
 */
#include "TFormMissedAlam.h"

#include "AlamEvents.h"
#include "TFormShowAlam.h"
#include "base/ExceptionHandler.h"
#include "base/Messages.h"
#include "store/ListRows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The single open window, held in a QPointer so it becomes null by itself when the window is
// deleted.
QPointer<TFormMissedAlam> g_current;
}

TFormMissedAlam::TFormMissedAlam(QObject* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FormMissedAlam"));
    setWindowTitle(QStringLiteral("错过的提醒"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown without taking focus, so keys typed elsewhere do not land in it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    lvMissed = new QTreeWidget(this);
    lvMissed->setObjectName(QStringLiteral("lvMissed"));
    lvMissed->setColumnCount(3);
    lvMissed->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("提醒时间"), QStringLiteral("提醒内容")});
    lvMissed->setColumnHidden(0, true);
    lvMissed->setColumnWidth(1, 150);
    lvMissed->setRootIsDecorated(false);
    lvMissed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lvMissed, 1);
    lblFailed = NewAnswerFailureLine(this);
    layout->addWidget(lblFailed);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOkDel = new QPushButton(QStringLiteral("看到了并删除"), this);
    btnOkDel->setObjectName(QStringLiteral("btnOkDel"));
    btnOkSave = new QPushButton(QStringLiteral("看到了并保留"), this);
    btnOkSave->setObjectName(QStringLiteral("btnOkSave"));
    btnLater = new QPushButton(QStringLiteral("稍后提醒"), this);
    btnLater->setObjectName(QStringLiteral("btnLater"));
    // Uses the alert's snooze menu, so the offsets and the custom choice are the same as there.
    btnLater->setMenu(TFormShowAlam::SnoozeMenu(this, [this](const QDateTime& moment) { SnoozeTo(moment); }));
    for (QPushButton* b : {btnOkDel, btnOkSave, btnLater}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(btnOkDel, &QPushButton::clicked, this, guard([this] { btnOkDelClick(); }));
    connect(btnOkSave, &QPushButton::clicked, this, guard([this] { btnOkSaveClick(); }));
    resize(480, 300);
}

TFormMissedAlam* TFormMissedAlam::Current()
{
    return g_current;
}

TFormMissedAlam* TFormMissedAlam::ShowMissed(const ListRows& rows, QObject* mainWindow)
{
    if (rows.rows.isEmpty()) {
        // With no rows nothing opens, and the current window, which may be null, is returned.
        return g_current;
    }
    if (!g_current) {
        g_current = new TFormMissedAlam(mainWindow);
    }
    g_current->add(rows);
    // After whatever shows in the same turn (the main window at start-up): a window
    // manager puts the window mapped last on top, and this one must not be covered.
    QTimer::singleShot(0, g_current.data(), [] {
        // Placed only while not yet visible, so an open window is not moved when more rows arrive.
        if (!g_current->isVisible()) {
            g_current->setGeometry(
                OpeningPlace(g_current->size(), qobject_cast<QWidget*>(g_current->m_mainWindow.data())));
        }
        g_current->show();
        g_current->raise();
    });
    return g_current;
}

void TFormMissedAlam::add(const ListRows& rows)
{
    for (const QStringList& row : rows.rows) {
        // Rows whose ID in column 0 is already listed are skipped, so repeated calls merge instead
        // of doubling.
        if (lvMissed->findItems(row.value(0), Qt::MatchExactly, 0).isEmpty()) {
            // Only the first three fields are shown: ID, moment and text.
            lvMissed->addTopLevelItem(new QTreeWidgetItem(row.mid(0, 3)));
        }
    }
}

QRect TFormMissedAlam::OpeningPlace(const QSize& size, const QWidget* mainWindow)
{
    QScreen* screen = nullptr;
    QPoint centre;
    // A hidden or minimised main window gives no centre, and the screen under the pointer is used
    // instead.
    if (mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized()) {
        screen = mainWindow->screen();
        centre = mainWindow->frameGeometry().center();
    } else {
        screen = QGuiApplication::screenAt(QCursor::pos());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    QRect place(QPoint(), size);
    // With no screen at all, the rectangle stays at the origin.
    if (!screen) {
        return place;
    }
    const QRect area = screen->availableGeometry();
    place.moveCenter(centre.isNull() ? area.center() : centre);
    // Whole on the screen, a frame's width in from its edges.
    constexpr int kFrame = 30;
    // On an area 1920 wide starting at 0, a 480 wide window may start no further right than 1920 -
    // 7 - 480 = 1433 (30 / 4 is 7 in integer division) and never left of 0. The top is clamped the
    // same way, but at least 30 below the area's top, leaving room for the frame above.
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() + 1 - kFrame / 4 - place.width())));
    place.moveTop(
        std::max(area.top() + kFrame, std::min(place.top(), area.bottom() + 1 - kFrame / 4 - place.height())));
    return place;
}

void TFormMissedAlam::answer(int type, const QString& askAll, const QDateTime& moment)
{
    // A second answer while one is under way is ignored, and so is an empty list.
    if (m_answering || lvMissed->topLevelItemCount() == 0) {
        return;
    }
    m_answering = true;
    // self tells whether the window still exists after calls that may run events: the question box
    // and each send.
    QPointer<TFormMissedAlam> self(this);
    // Clears the flag on every way out, if the window still exists.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_answering = false;
        }
    });
    QList<QTreeWidgetItem*> chosen = lvMissed->selectedItems();
    if (chosen.isEmpty()) {
        if (!AskConfirm(askAll) || !self) {
            return;
        }
        for (int i = 0; i < lvMissed->topLevelItemCount(); ++i) {
            chosen.append(lvMissed->topLevelItem(i));
        }
    }
    // IDs are copied first because rows are deleted inside the loop below, which would leave the
    // item pointers dangling.
    QStringList ids;
    for (const QTreeWidgetItem* item : std::as_const(chosen)) {
        ids.append(item->text(0));
    }
    for (const QString& id : std::as_const(ids)) {
        const std::exception_ptr failure =
            SendAlamAnswer(m_mainWindow, static_cast<QEvent::Type>(type), id.toInt(), moment);
        if (!self) {
            return;
        }
        // On the first failure, the rows already answered are gone, while the failed one and the
        // rest stay, and the reason shows under the list.
        if (failure) {
            lblFailed->setText(AlamAnswerFailureText(failure));
            lblFailed->show();
            ExceptionHandler.HandleException(failure);
            return;
        }
        // Removes every row with this ID; add keeps IDs unique, so this is normally one row.
        qDeleteAll(lvMissed->findItems(id, Qt::MatchExactly, 0));
    }
    lblFailed->hide();
    // An emptied list closes the window, which then deletes itself and clears g_current.
    if (lvMissed->topLevelItemCount() == 0) {
        close();
    }
}

void TFormMissedAlam::btnOkDelClick()
{
    answer(AlamEvent::Delete, QStringLiteral("没有选中提醒，确定要删除全部错过的提醒吗？"));
}

void TFormMissedAlam::btnOkSaveClick()
{
    answer(AlamEvent::Seen, QStringLiteral("没有选中提醒，确定要将全部错过的提醒标为看过吗？"));
}

void TFormMissedAlam::SnoozeTo(const QDateTime& moment)
{
    answer(AlamEvent::Snooze, QStringLiteral("没有选中提醒，确定要推迟全部错过的提醒吗？"), moment);
}
