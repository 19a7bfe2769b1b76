// Reminders: the list and its filters, the scheduler with the clock set by the
// test, the alert window and its answers, the editors and the phrases.
#include "FakeNotifications.h"
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/AppLock.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "desktop/TrayIcon.h"
#include "frame/TFormMain.h"
#include "reminders/AlamScheduler.h"
#include "reminders/AlertNotice.h"
#include "reminders/Chime.h"
#include "reminders/RemindersTab.h"
#include "reminders/SoundOutput.h"
#include "reminders/TFormAddAlam.h"
#include "reminders/TFormAlamContext.h"
#include "reminders/TFormMissedAlam.h"
#include "reminders/TFormShowAlam.h"
#include "reminders/WavPcm.h"
#include "store/DbConnection.h"
#include "store/SqlText.h"
#include "store/Statements.h"
#include "store/TAlam.h"
#include "store/TDbAccess.h"
#include "widgets/ListFill.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The date every test treats as today. TestEnv or Clock::setFixed pins the clock to it, so
// expected strings such as 2024-03-15 09:00:00 do not depend on the machine's date.
const QDate kToday(2024, 3, 15);

// The rows of a list as "id|time|text|status".
QStringList rowsOf(QTreeWidget* list)
{
    // Joins the first four columns of each top-level row with '|', so a whole list can be compared
    // as one QStringList. An empty list yields an empty QStringList, and a missing column yields
    // an empty field.
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(QLatin1Char('|'));
    }
    return out;
}

// Harness around one AlamScheduler. The callback records each reminder it fires as "id:text:daily"
// or "id:text:once" in seen, and ignores the due moment passed as the fourth argument.
struct Alerts
{
    AlamScheduler scheduler{[this](const QString& id, const QString& text, bool daily, const QDateTime&) {
        seen << QStringLiteral("%1:%2:%3").arg(id, text, daily ? QStringLiteral("daily") : QStringLiteral("once"));
    }};
    QStringList seen;
    // Clears seen, pins the clock to date plus time and runs one Tick, so the result holds only
    // what that tick fired. The scheduler keeps its state between calls on the same Alerts, so a
    // series of calls models a clock moving forward. For example, tickAt(9:59:58) then
    // tickAt(10:00:02) makes it look at the skipped seconds.
    QStringList tickAt(const QTime& time, const QDate& date = kToday)
    {
        seen.clear();
        Clock::setFixed(QDateTime(date, time));
        scheduler.Tick();
        return seen;
    }
};

// Used by cleanup so alert windows left open by one test cannot answer into, or stack up in front
// of, the next one.
void closeAlerts()
{
    TFormShowAlam::CloseAll();
}

} // namespace

class TestReminders : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function. Resetting the chime player drops lambdas that
    // capture locals of the finished test, such as the chimes counter, so a later alert cannot
    // call into a dead frame.
    void cleanup()
    {
        closeAlerts();
        Chime::setPlayer({});
    }
    void listMarksMissedRows();
    void storeRecordRoundTrip();
    void schedulerFiresInItsSecondOnly();
    void schedulerDailyEveryDay();
    void lateTickCatchesUpOnce();
    void failingQueryReportedOnce();
    void schedulerSeesEveryChange();
    void dailyAlertStoresNothing();
    void alertAnswersUpdateTheList();
    void alertAnswerableWhileADialogIsOpen();
    void alertsStackAndWait();
    void scheduleKeepsItselfCurrent();
    void snooze_data();
    void snooze();
    void customSnoozeMoment();
    void desktopNotice_data();
    void desktopNotice();
    void lockedAlertShowsOnlyItsMoment();
    void desktopNoticeWithoutService();
    void desktopNoticeAnsweredBeforePosted();
    void missedWhileAway();
    void nothingMissedShowsNothing();
    void seenRowRepaintsWhole();
    void answerForUnlistedReminder();
    void editorChecks_data();
    void editorChecks();
    void quickOffsets_data();
    void quickOffsets();
    void onceDailySwitchResetsDate();
    void modifyDialog();
    void tabCommands();
    void phrases();
    void wavReading_data();
    void wavReading();
    void volumeScalesSamples();
    void chimeWithoutSoundServerBeeps();
};

// The clock is at 9:30:00. There are one-offs one second before and after it, a daily at 01:00,
// and an 08:00 one-off marked seen. The status column reads "seen" for the marked row, "missed"
// for a past unseen one-off, and stays empty for the rest.
void TestReminders::listMarksMissedRows()
{
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    const qint64 past = addOnce("09:29:59", kToday, "past");
    const qint64 later = addOnce("09:30:01", kToday, "later");
    const qint64 daily = addDaily("01:00:00", "daily");
    const qint64 seen = addOnce("08:00:00", kToday, "seen");
    // Marking happens before any fill, so the Today and Missed filters see the 08:00 row as seen
    // rather than as missed.
    AlamStore.SetAlamSeen(QString::number(seen));
    QTreeWidget list;
    list.setColumnCount(4);
    const QString p = QString::number(past), l = QString::number(later), d = QString::number(daily),
                  s = QString::number(seen);
    // Today holds only the three one-offs dated kToday. The 01:00 daily is not among its rows.
    FillListView(AlamStore.FillAlamList(TAlam::Today), &list, false);
    // In the order they fall due.
    QCOMPARE(rowsOf(&list), (QStringList{s + "|2024-03-15 08:00:00|seen|看过的", p + "|2024-03-15 09:29:59|past|错过的",
                                         l + "|2024-03-15 09:30:01|later|"}));
    // Missed keeps just the unseen one-off whose moment has passed. The seen 08:00 row and the
    // 09:30:01 row are left out.
    FillListView(AlamStore.FillAlamList(TAlam::Missed), &list, false);
    QCOMPARE(rowsOf(&list), QStringList{p + "|2024-03-15 09:29:59|past|错过的"});
    // This second daily comes after 9:30 today, so the All ordering below has one daily still due
    // today (23:00) and one already passed (01:00).
    const QString late = QString::number(addDaily("23:00:00", "late"));
    // The daily ones alone by time of day, whatever the time now.
    FillListView(AlamStore.FillAlamList(TAlam::Daily), &list, false);
    // A daily row shows "每天", two spaces and its time instead of a date, and never carries a
    // status.
    QCOMPARE(rowsOf(&list), (QStringList{d + "|每天  01:00:00|daily|", late + "|每天  23:00:00|late|"}));
    // All lists five rows: seen, past, later, late and daily. Only the rows from the third onward
    // are compared; the first two are left unchecked.
    FillListView(AlamStore.FillAlamList(TAlam::All), &list, false);
    // Among the rest, a daily one whose time has passed today is next due tomorrow: last.
    QCOMPARE(rowsOf(&list).size(), 5);
    QCOMPARE(rowsOf(&list).mid(2), (QStringList{l + "|2024-03-15 09:30:01|later|", late + "|每天  23:00:00|late|",
                                                d + "|每天  01:00:00|daily|"}));
}

// The text has leading and trailing blanks, a newline, single quotes and "@#@". Comparing it after
// a load shows that storing and reading neither trims, quotes nor splits any of them.
void TestReminders::storeRecordRoundTrip()
{
    TestEnv env;
    const qint64 id = addOnce("10:11:12", QDate(2024, 4, 1), "  two\nlines 'quoted' @#@ ");
    // Marked seen so that the UpdateAlam below has a bLook value it must reset.
    AlamStore.SetAlamSeen(QString::number(id));
    // Cleared first, so the comparison proves that LoadAlam filled ReMark rather than that a value
    // lingered in the shared AlamStore.
    AlamStore.ReMark.clear();
    AlamStore.LoadAlam(QString::number(id));
    QCOMPARE(AlamStore.AlamTime, QTime(10, 11, 12));
    QCOMPARE(AlamStore.AlamDate, QDate(2024, 4, 1));
    QVERIFY(!AlamStore.ReDay);
    QCOMPARE(AlamStore.ReMark, QStringLiteral("  two\nlines 'quoted' @#@ "));
    // Changing it makes it unseen again.
    AlamStore.UpdateAlam(QString::number(id));
    QCOMPARE(QueryInt(QStringLiteral("select bLook from Alam")), 0);
    // A vanished reminder reads as an empty record.
    AlamStore.LoadAlam(QStringLiteral("999"));
    QCOMPARE(AlamStore.AlamTime, QTime(0, 0));
    QCOMPARE(AlamStore.AlamDate, QDate(1899, 12, 30));
    QVERIFY(!AlamStore.ReDay);
    QVERIFY(AlamStore.ReMark.isEmpty());
}

// Two one-offs share 10:00:00 today, and a third has the same time tomorrow. Both of today's fire
// in one tick, in the order they were added, and tomorrow's does not.
void TestReminders::schedulerFiresInItsSecondOnly()
{
    TestEnv env;
    const qint64 a = addOnce("10:00:00", kToday, "a");
    const qint64 b = addOnce("10:00:00", kToday, "b");
    addOnce("10:00:00", kToday.addDays(1), "tomorrow");
    Alerts alerts;
    QCOMPARE(alerts.tickAt(QTime(9, 59, 59)), QStringList());
    QCOMPARE(alerts.tickAt(QTime(10, 0, 0)),
             (QStringList{QStringLiteral("%1:a:once").arg(a), QStringLiteral("%1:b:once").arg(b)}));
    // The tick right after their second fires nothing, so a moment already handled is not fired
    // again.
    QCOMPARE(alerts.tickAt(QTime(10, 0, 1)), QStringList());
    // Never written: the reminder stays unseen, so the list counts it as missed.
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam where bLook<>0")), 0);
}

// A daily fires at its time on any date, whatever its row stores as the date. "fixed" is rewritten
// to 1981-02-14 and "dated" to a 2030 date, and all three still fire at 07:00 today, at +100 days
// and at +200 days.
void TestReminders::schedulerDailyEveryDay()
{
    TestEnv env;
    const qint64 plain = addDaily("07:00:00", "plain");
    const qint64 fixed = addDaily("07:00:00", "fixed");
    // Sql::AlamChange takes time, date, ReDay, text and id in that order, as these values show. -1
    // marks the row daily, where schedulerSeesEveryChange passes 0 for a one-off.
    ExecSQL(SqlFormat(Sql::AlamChange, {"07:00:00", "1981-02-14", "-1", "fixed", QString::number(fixed)}));
    const qint64 dated = addDaily("07:00:00", "dated");
    ExecSQL(SqlFormat(Sql::AlamChange, {"07:00:00", "2030-01-01", "-1", "dated", QString::number(dated)}));
    for (int day = 0; day < 3; ++day) {
        // A fresh Alerts per day, so each check starts from a new scheduler instead of following
        // on from the previous day's tick.
        Alerts alerts;
        QCOMPARE(alerts.tickAt(QTime(7, 0, 0), kToday.addDays(day * 100)),
                 (QStringList{QStringLiteral("%1:plain:daily").arg(plain), QStringLiteral("%1:fixed:daily").arg(fixed),
                              QStringLiteral("%1:dated:daily").arg(dated)}));
    }
}

// One reminder per case: a late tick at 10:00, the seconds on either side of midnight, and 11:00
// for a gap that is too long.
void TestReminders::lateTickCatchesUpOnce()
{
    TestEnv env;
    addOnce("10:00:00", kToday, "late");
    addOnce("23:59:59", kToday, "before midnight");
    addOnce("00:00:01", kToday.addDays(1), "after midnight");
    addOnce("11:00:00", kToday, "long gap");
    Alerts alerts;
    // Primes the scheduler at 9:59:58. The next tick, at 10:00:02, jumps over 10:00:00, which must
    // still fire exactly once.
    alerts.tickAt(QTime(9, 59, 58));
    // Only the 10:00:00 reminder lies among the seconds skipped since the last tick, so exactly
    // one entry comes back.
    QCOMPARE(alerts.tickAt(QTime(10, 0, 2)).size(), 1);
    QCOMPARE(alerts.tickAt(QTime(10, 0, 2)), QStringList()); // the same second again
    QCOMPARE(alerts.tickAt(QTime(10, 0, 3)), QStringList());
    // Across midnight each skipped second is looked at on its own date.
    alerts.tickAt(QTime(23, 59, 57));
    QCOMPARE(alerts.tickAt(QTime(0, 0, 2), kToday.addDays(1)).size(), 2);
    // A gap longer than five minutes (a resume from suspend) leaves them missed.
    alerts.tickAt(QTime(10, 54, 59));
    QCOMPARE(alerts.tickAt(QTime(11, 0, 1)), QStringList());
}

// Renaming Alam makes every tick's query fail. Five failing ticks show one box. A successful tick
// in between re-arms the report, so the next failure shows a second box.
void TestReminders::failingQueryReportedOnce()
{
    TestEnv env;
    Alerts alerts;
    ExecSQL(QStringLiteral("alter table Alam rename to Gone"));
    for (int s = 0; s < 5; ++s) {
        // Each tick runs inside Guarded, and the capture by reference gives each iteration its own
        // second: 10:00:00 to 10:00:04.
        Guarded([&] { alerts.tickAt(QTime(10, 0, s)); });
    }
    QCOMPARE(env.messages.boxes().size(), 1);
    // Only the start of the box text is fixed; anything the error appends after it is not
    // compared.
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库查询错误，请检查！")));
    // With the table back, the tick at 10:00:06 succeeds. That success is what lets the failure at
    // 10:00:07 produce a new box.
    ExecSQL(QStringLiteral("alter table Gone rename to Alam"));
    Guarded([&] { alerts.tickAt(QTime(10, 0, 6)); });
    ExecSQL(QStringLiteral("alter table Alam rename to Gone"));
    Guarded([&] { alerts.tickAt(QTime(10, 0, 7)); });
    QCOMPARE(env.messages.boxes().size(), 2);
}

// The scheduler keeps the stored times between changes: each kind of change
// must reach it by the next second.
void TestReminders::schedulerSeesEveryChange()
{
    TestEnv env;
    Alerts alerts;
    // First tick on an empty table, so the scheduler has taken its view of the stored times before
    // any of the changes below.
    QCOMPARE(alerts.tickAt(QTime(10, 0, 0)), QStringList());
    // Added by the program.
    const qint64 mine = addOnce("10:00:01", kToday, "mine");
    // Added after the scheduler's first look, yet it fires in its own second, with the text it was
    // stored with.
    QCOMPARE(alerts.tickAt(QTime(10, 0, 1)), QStringList{QStringLiteral("%1:mine:once").arg(mine)});
    // Moved to another second.
    ExecSQL(
        SqlFormat(Sql::AlamChange, {"10:00:03", kToday.toString(Qt::ISODate), "0", "moved", QString::number(mine)}));
    // After the move to 10:00:03, nothing fires at 10:00:02. The fired text below is the new one,
    // so the scheduler re-reads the text as well as the time.
    QCOMPARE(alerts.tickAt(QTime(10, 0, 2)), QStringList());
    QCOMPARE(alerts.tickAt(QTime(10, 0, 3)), QStringList{QStringLiteral("%1:moved:once").arg(mine)});
    // Written by another program on the same file.
    {
        // A second connection on the same database file stands for another process writing behind
        // the program's back. The inserted row has no date and ReDay -1, so it is a daily at
        // 10:00:04.
        DbConnection other;
        other.open(env.dbPath());
        other.exec(QStringLiteral("insert into Alam(AlamTime,ReDay,ReMark) values('10:00:04',-1,'other')"));
    }
    QCOMPARE(alerts.tickAt(QTime(10, 0, 4)).size(), 1);
    // A snooze put in place by the program.
    AlamStore.Snooze(QString::number(mine), QDateTime(kToday, QTime(10, 0, 6)));
    QCOMPARE(alerts.tickAt(QTime(10, 0, 5)), QStringList());
    QCOMPARE(alerts.tickAt(QTime(10, 0, 6)), QStringList{QStringLiteral("%1:moved:once").arg(mine)});
}

void TestReminders::dailyAlertStoresNothing()
{
    TestEnv env;
    // Counts chimes through the player hook instead of playing sound.
    int chimes = 0;
    Chime::setPlayer([&chimes] { ++chimes; });
    addDaily("07:00:00", "daily");
    // The trailing true marks the alert daily. The due moment is what fills lblDue below.
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true, QDateTime(kToday, QTime(7, 0, 0)));
    QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().value(0);
    QVERIFY(alert);
    QCOMPARE(alert->windowTitle(), QStringLiteral("提醒"));
    QCOMPARE(alert->lblDue->text(), QStringLiteral("2024-03-15 07:00:00"));
    QCOMPARE(alert->btnOkSave->text(), QStringLiteral("看到了"));
    // The alert must neither take focus from the user's window nor sink behind it.
    QVERIFY(alert->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(alert->windowFlags() & Qt::WindowStaysOnTopHint);
    alert->show();
    // A daily has nothing to delete, so its delete button is hidden once the alert is shown.
    QVERIFY(!alert->btnOkDel->isVisible());
    QCOMPARE(alert->mmo1->toPlainText(), QStringLiteral("daily"));
    // The chime does not play during the call that shows the alert; it comes within two seconds,
    // exactly once.
    QCOMPARE(chimes, 0);
    QVERIFY(QTest::qWaitFor([&] { return chimes == 1; }, 2000));
    // Whole, in the bottom-right corner of the screen's free area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.contains(alert->frameGeometry()));
    QVERIFY(area.right() - alert->geometry().right() < 40);
    QVERIFY(area.bottom() - alert->geometry().bottom() < 40);
    // Waits out kKeyGuardMs, during which keys are ignored. That way the Escape below tests the
    // hidden button and not the guard.
    QTest::qWait(TFormShowAlam::kKeyGuardMs);
    QTest::keyClick(alert, Qt::Key_Escape); // Esc belongs to the hidden delete button
    QVERIFY(alert && alert->isVisible());
    // total_changes() counts rows changed on the connection. The same count before and after the
    // click proves that answering a daily writes nothing.
    const qint64 changes = QueryInt(QStringLiteral("select total_changes()"));
    alert->btnOkSave->click();
    // An answered alert destroys itself, which turns the QPointer null.
    QVERIFY(QTest::qWaitFor([&] { return alert.isNull(); }));
    QCOMPARE(QueryInt(QStringLiteral("select total_changes()")), changes);
}

void TestReminders::alertAnswersUpdateTheList()
{
    // Main window on the Today filter at 9:30. Answering an alert must update its row in the list
    // without any refill by the test and without a message box.
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    Chime::setPlayer([] {});
    const qint64 kept = addOnce("09:00:00", kToday, "kept");
    const qint64 gone = addOnce("09:10:00", kToday, "gone");
    addOnce("11:00:00", kToday, "other");
    TFormMain window;
    window.show();
    QTreeWidget* list = window.ts3->lv1;
    QVERIFY(window.ts3->rbToDay->isChecked());
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("错过的"));

    // Called without a due moment. For a one-off, the save button reads "看到了并保留", keeping the
    // reminder while marking it seen.
    ShowAlamAlert(QString::number(kept), QStringLiteral("kept"), false);
    QVERIFY(!TFormShowAlam::OpenAlerts().isEmpty());
    TFormShowAlam* alert = TFormShowAlam::OpenAlerts().last();
    QCOMPARE(alert->btnOkSave->text(), QStringLiteral("看到了并保留"));
    alert->btnOkSave->click();
    // The 09:00 row, first in due order, turns from missed to seen once the answer is handled.
    QVERIFY(QTest::qWaitFor([&] { return list->topLevelItem(0)->text(3) == QStringLiteral("看过的"); }));
    QCOMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(kept)), 1);

    ShowAlamAlert(QString::number(gone), QStringLiteral("gone"), false);
    // OpenAlerts may still list other alerts, so the one actually on screen is taken.
    for (TFormShowAlam* a : TFormShowAlam::OpenAlerts()) {
        if (a->isVisible()) {
            alert = a;
        }
    }
    // Keys do nothing in the first second; then Esc answers "看到了并删除".
    QTest::keyClick(alert, Qt::Key_Escape);
    // Within the guard period both Escape and Space on the delete button are ignored: after 100 ms
    // the list still has three rows and the alert is still open.
    QTest::keyClick(alert->btnOkDel, Qt::Key_Space);
    QTest::qWait(100);
    QCOMPARE(list->topLevelItemCount(), 3);
    QVERIFY(TFormShowAlam::OpenAlerts().contains(alert));
    QTest::qWait(TFormShowAlam::kKeyGuardMs);
    QTest::keyClick(alert, Qt::Key_Escape);
    // After the guard, Escape triggers delete. The row leaves both the table and the list, leaving
    // "kept" and "other".
    QVERIFY(QTest::qWaitFor([&] { return list->topLevelItemCount() == 2; }));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam where ID=%1").arg(gone)), 0);
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("other"));
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestReminders::alertAnswerableWhileADialogIsOpen()
{
    // The add-reminder dialog is modal. An alert raised while it is open must still take a click
    // from the window system, close, and leave the dialog open.
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    Chime::setPlayer([] {});
    const qint64 id = addOnce("09:00:00", kToday, "due");
    TFormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool editorStayed = false;
    bool timeFocused = false;
    // Runs while the editor opened by NAddAlamClick is on screen. Results go into flags and are
    // checked after the call returns, since a failing QVERIFY inside only leaves the lambda.
    ModalPoller editor([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddAlam*>(d);
        // The time field gets focus when the editor opens; this is checked within one second.
        timeFocused = QTest::qWaitFor([&] { return dlg->DBTime->hasFocus(); }, 1000);
        ShowAlamAlert(QString::number(id), QStringLiteral("due"), false);
        QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().last();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        // A click as the desktop delivers it, which a blocking dialog would swallow.
        QTest::mouseClick(alert->windowHandle(), Qt::LeftButton, {},
                          alert->btnOkSave->mapTo(alert, alert->btnOkSave->rect().center()));
        QVERIFY(QTest::qWaitFor([&] { return alert.isNull(); }, 2000));
        editorStayed = dlg->isVisible();
    });
    // Returns once the editor has ended. handled() confirms that the poller saw the dialog.
    window.ts3->NAddAlamClick();
    QVERIFY(editor.handled());
    QVERIFY(timeFocused);
    QVERIFY(editorStayed);
    // Marking the reminder seen follows the click asynchronously, so the flag is polled.
    QTRY_COMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(id)), 1);
}

void TestReminders::alertsStackAndWait()
{
    // Shows more alerts than fit vertically. Those on screen must lie whole inside the free area
    // without overlapping, and the rest wait in a queue.
    TestEnv env;
    Chime::setPlayer([] {});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // More than the screen holds: each shown one whole and apart, the rest waiting.
    const int count = area.height() / 100 + 2;
    for (int i = 0; i < count; ++i) {
        ShowAlamAlert(QString::number(i + 1), QStringLiteral("alert %1").arg(i), true);
    }
    QList<TFormShowAlam*> shown = TFormShowAlam::OpenAlerts();
    QVERIFY(shown.size() >= 2);
    // Rolled in, however slow the machine.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(shown.begin(), shown.end(), [](const TFormShowAlam* a) { return a->geometry().height() == 198; }),
        5000);
    QVERIFY(TFormShowAlam::WaitingAlerts() > 0);
    // Every requested alert is either shown or waiting; none is dropped.
    QCOMPARE(shown.size() + TFormShowAlam::WaitingAlerts(), count);
    for (int i = 0; i < shown.size(); ++i) {
        QVERIFY(area.contains(shown.at(i)->geometry()));
        for (int j = i + 1; j < shown.size(); ++j) {
            QVERIFY(!shown.at(i)->geometry().intersects(shown.at(j)->geometry()));
        }
    }
    // The first stands in the corner; the next one waiting takes the place it leaves.
    const QRect corner = shown.first()->geometry();
    const int waiting = TFormShowAlam::WaitingAlerts();
    // Destroying the window, without answering it, also frees its place and lets one waiting alert
    // in.
    delete shown.first();
    QTRY_COMPARE(TFormShowAlam::WaitingAlerts(), waiting - 1);
    // The newly shown alert is appended to OpenAlerts and takes over the corner geometry.
    QTRY_COMPARE(TFormShowAlam::OpenAlerts().last()->geometry(), corner);
    TFormShowAlam::CloseAll();
    // CloseAll also clears the waiting queue, not only the open windows.
    QCOMPARE(TFormShowAlam::WaitingAlerts(), 0);
    QVERIFY(TFormShowAlam::OpenAlerts().isEmpty());
}

void TestReminders::scheduleKeepsItselfCurrent()
{
    // Clock at 9:30. There is a daily already past today, a seen one-off, "soon" five seconds
    // ahead and "later" at 11:00. The list status and the tray tip must keep up on their own as
    // time passes.
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    Chime::setPlayer([] {});
    addDaily("08:00:00", "daily, passed today");
    addOnce("09:00:00", kToday, "seen earlier", true);
    addOnce("09:30:05", kToday, "soon");
    addOnce("11:00:00", kToday, "later");
    TFormMain window;
    window.show();
    QTreeWidget* list = window.ts3->lv1;
    auto statusOf = [list](const QString& text) {
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchExactly, 2);
        return found.isEmpty() ? QStringLiteral("?") : found.first()->text(3);
    };
    QCOMPARE(statusOf(QStringLiteral("soon")), QString());
    // The tip gives the application name, then the next unseen reminder as HH:mm with its text.
    // The seen one-off and the passed daily are not "next".
    QCOMPARE(window.Tray->icon()->toolTip(), QStringLiteral("Vornet\n下一个提醒：09:30 soon"));

    // Its moment passes unseen: the row turns red without a refill, and the tip
    // moves on to the next one.
    Clock::advance(10);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("soon")), QStringLiteral("错过的"), 3000);
    QCOMPARE(statusOf(QStringLiteral("later")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(window.Tray->icon()->toolTip(), QStringLiteral("Vornet\n下一个提醒：11:00 later"), 3000);
    // Closes whatever alert the passing moment opened, so its answer cannot change the rows
    // checked below.
    TFormShowAlam::CloseAll();

    // Answered, deleted: the tip follows.
    window.ts3->WMAlamDelete(static_cast<int>(QueryInt(QStringLiteral("select ID from Alam where ReMark='later'"))));
    QCOMPARE(window.Tray->icon()->toolTip(), QStringLiteral("Vornet\n下一个提醒：08:00 daily, passed today"));
}

void TestReminders::snooze_data()
{
    // Each row names a menu entry by its text, with the delay in seconds it must apply: 300,
    // 86400, 600 and 3600.
    QTest::addColumn<bool>("daily");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("seconds");
    QTest::newRow("one-off, 5 minutes") << false << "5 分钟" << 300;
    QTest::newRow("one-off, tomorrow") << false << "明天此时" << 86400;
    QTest::newRow("daily, 10 minutes") << true << "10 分钟" << 600;
    QTest::newRow("daily, 1 hour") << true << "1 小时" << 3600;
}

void TestReminders::snooze()
{
    // A one-off moves its stored moment by the delay. A daily keeps its time and gets one extra
    // firing from the AlamSnooze table.
    QFETCH(bool, daily);
    QFETCH(QString, item);
    QFETCH(int, seconds);
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    Chime::setPlayer([] {});
    const qint64 id = daily ? addDaily("09:30:00", "put off") : addOnce("09:30:00", kToday, "put off");
    TFormMain window;
    window.show();
    // The All filter, so the row stays listed even when the snooze moves it to tomorrow.
    window.ts3->rbAll->click();
    ShowAlamAlert(QString::number(id), QStringLiteral("put off"), daily, now);
    QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().last();
    QCOMPARE(alert->btnLater->text(), QStringLiteral("稍后提醒"));
    QStringList items;
    QAction* chosen = nullptr;
    for (QAction* action : alert->pmLater->actions()) {
        items << action->text();
        if (action->text() == item) {
            chosen = action;
        }
    }
    // The menu holds exactly these six entries, in this order. Each data row names one of them, so
    // chosen is set once this comparison passes.
    QCOMPARE(items, (QStringList{"5 分钟", "10 分钟", "30 分钟", "1 小时", "明天此时", "自定义…"}));
    chosen->trigger();
    QTRY_VERIFY(alert.isNull());
    const QDateTime moment = now.addSecs(seconds);
    if (daily) {
        // Keeps its daily time and pops once more at the moment, after a restart too.
        QTRY_COMPARE(QueryInt(QStringLiteral("select count(*) from AlamSnooze")), 1);
        // Reconnecting stands for a restart, so the snooze must come from the database and not
        // from memory.
        QVERIFY(DbAccess->Connect());
        // Nothing is due a second early. At the moment the reminder comes once, flagged daily, and
        // a second query at the same moment finds nothing, so reading the snooze uses it up.
        QVERIFY(AlamStore.DueAt(moment.addSecs(-1)).isEmpty());
        const QList<TAlam::Due> due = AlamStore.DueAt(moment);
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.first().id, QString::number(id));
        QVERIFY(due.first().daily);
        QVERIFY(AlamStore.DueAt(moment).isEmpty());
        // The daily row still shows its time without a date.
        QCOMPARE(window.ts3->lv1->topLevelItem(0)->text(1), QStringLiteral("每天  09:30:00"));
    } else {
        // Moves to the moment, unseen, and its row says so.
        const QString shown = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QTRY_COMPARE(window.ts3->lv1->topLevelItem(0)->text(1), shown);
        QCOMPARE(window.ts3->lv1->topLevelItem(0)->text(3), QString());
        QCOMPARE(AlamStore.DueAt(moment).size(), 1);
    }
}

void TestReminders::customSnoozeMoment()
{
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    QDateTime chosen;
    bool stayedOpen = false;
    ModalPoller poller([&](QDialog* d) {
        // Widgets are found by object name and type, since AskSnoozeMoment builds the dialog
        // itself.
        auto* when = d->findChild<QDateTimeEdit*>(QStringLiteral("dtpLater"));
        auto* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // A moment not after now is refused and the dialog stays for another.
        when->setDateTime(now);
        ok->click();
        stayedOpen = d->isVisible();
        when->setDateTime(now.addSecs(90));
        ok->click();
    });
    QWidget owner;
    chosen = TFormShowAlam::AskSnoozeMoment(&owner);
    QVERIFY(poller.handled());
    QVERIFY(stayedOpen);
    QCOMPARE(env.messages.texts(), QStringList{"设置的提醒时间不能早于当前时间！"});
    QCOMPARE(chosen, now.addSecs(90));
}

namespace {

// A private bus with the fake notification service on it, and the program's
// notices pointed at it. Made after the sandbox, which points them nowhere.
struct NoticeBus
{
    explicit NoticeBus(bool serve = true)
    {
        if (bus.address().isEmpty()) {
            return;
        }
        // With serve false the fake service is not registered, but served counts as true, so
        // ready() still holds for the test without a service.
        served = !serve || this->serve();
        program = bus.connect(QStringLiteral("program"));
        // Sends the program's notices through the connection named "program" on the private bus.
        AlertNotice::setBus(QStringLiteral("program"));
    }
    ~NoticeBus()
    {
        // Alerts are closed while the bus still exists, before notices are pointed at a bus name
        // that has no bus.
        TFormShowAlam::CloseAll();
        AlertNotice::setBus(QStringLiteral("vhsandbox-no-bus"));
    }
    bool ready() const
    {
        // True when the bus runs, the service is registered (or was not wanted) and the program's
        // connection is up.
        return !bus.address().isEmpty() && served && program.isConnected();
    }
    // Everything sent so far on either side has arrived and been handled: the
    // bus hands each connection its messages in order.
    bool settle()
    {
        // GetId is answered by the bus itself. Once a connection gets the reply, every message
        // sent on it earlier has been delivered.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        bool answered = true;
        // Service, program, service: the last round covers replies the program sent after seeing
        // the service's traffic. processEvents after each call lets queued handlers run before the
        // next side is checked.
        for (QDBusConnection* side : {&service, &program, &service}) {
            // A side that is not connected counts as settled. Once any call fails, answered stays
            // false.
            answered = answered && (!side->isConnected() || side->call(ping).type() == QDBusMessage::ReplyMessage);
            QCoreApplication::processEvents();
        }
        return answered;
    }
    bool serve()
    {
        // Connects under the name "fake-service" and has FakeNotifications register there. Returns
        // whether registration worked.
        service = bus.connect(QStringLiteral("fake-service"));
        return fake.serveOn(service);
    }
    // The newest alert, once the service has given its notification a number.
    TFormShowAlam* posted()
    {
        // value() returns nullptr for the index -1 that an empty list gives.
        TFormShowAlam* alert = TFormShowAlam::OpenAlerts().value(TFormShowAlam::OpenAlerts().size() - 1);
        auto* notice = alert ? alert->findChild<AlertNotice*>() : nullptr;
        // Id turns non-zero once the service has replied to the notify call, which is waited for
        // up to five seconds. Returns nullptr when there is no alert, no notice child or no reply.
        return notice && QTest::qWaitFor([notice] { return notice->Id() != 0; }, 5000) ? alert : nullptr;
    }

    PrivateBus bus;
    FakeNotifications fake;
    // Both connections start invalid, named by an empty string, until connect replaces them.
    QDBusConnection service{QString()};
    QDBusConnection program{QString()};
    bool served = false;
};

} // namespace

void TestReminders::desktopNotice_data()
{
    QTest::addColumn<bool>("daily");
    QTest::addColumn<bool>("markup");
    // The answer is split at its first space. "action" takes an action key for invoke, "closed"
    // takes a close reason for closeByService, and "button" takes save or delete on the alert
    // window.
    QTest::addColumn<QString>("answer"); // what the user does, and where
    QTest::addColumn<QString>("stored"); // what then holds for the reminder
    QTest::addColumn<bool>("alertStays");
    QTest::addColumn<bool>("closeAsked"); // the program closed the notification
    QTest::newRow("看到了 in the notification") << false << false << "action seen"
                                                << "seen" << false << true;
    QTest::newRow("看到了, daily, markup") << true << true << "action seen"
                                           << "as it was" << false << true;
    QTest::newRow("稍后提醒 in the notification") << false << true << "action later"
                                                  << "in 5 minutes" << false << true;
    // The default action must change nothing: the alert stays and the store is untouched until the
    // test clicks save.
    QTest::newRow("a click on the notification itself") << false << false << "action default"
                                                        << "seen" << true << true;
    QTest::newRow("看到了并保留 in the alert") << false << false << "button save"
                                               << "seen" << false << true;
    QTest::newRow("看到了并删除 in the alert") << false << false << "button delete"
                                               << "deleted" << false << true;
    // Close reasons follow the desktop notification specification: 2 is dismissed by the user, 1
    // is expired. A dismissal closes the alert without storing anything. An expiry leaves the
    // alert up, so it can still be answered.
    QTest::newRow("notification closed by the user") << false << false << "closed 2"
                                                     << "as it was" << false << false;
    QTest::newRow("notification timed out") << false << false << "closed 1"
                                            << "seen" << true << false;
}

void TestReminders::lockedAlertShowsOnlyItsMoment()
{
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    Chime::setPlayer([] {});
    NoticeBus notices;
    QVERIFY2(notices.ready(), qPrintable(notices.bus.error()));
    const qint64 id = addOnce("09:30:00", kToday, "秘密会议");
    AppLock::setLocked(true);
    ShowAlamAlert(QString::number(id), QStringLiteral("秘密会议"), false, now);
    QPointer<TFormShowAlam> alert = notices.posted();
    QVERIFY(alert);
    QCOMPARE(notices.fake.notices.first().body, QStringLiteral("有提醒"));
    QCOMPARE(alert->mmo1->toPlainText(), QStringLiteral("有提醒"));
    QCOMPARE(alert->lblDue->text(), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Nobody at a locked program deletes a reminder he cannot read.
    QVERIFY(!alert->btnOkDel->isEnabled());
    AppLock::setLocked(false);
    QCOMPARE(alert->mmo1->toPlainText(), QStringLiteral("秘密会议"));
    QVERIFY(alert->btnOkDel->isEnabled());
    // Unlocked, the notification reads the text again, in place of the old one.
    QTRY_COMPARE(notices.fake.notices.size(), 2);
    QCOMPARE(notices.fake.notices.at(1).body, QStringLiteral("秘密会议"));
    // replaces carries the first notice's number, so the service updates that notification in
    // place instead of adding another.
    QCOMPARE(notices.fake.notices.at(1).replaces, alert->findChild<AlertNotice*>()->Id());
    // Locked and unlocked again at once, once that one is answered: the text wins.
    QVERIFY(notices.settle());
    AppLock::setLocked(true);
    AppLock::setLocked(false);
    QTRY_COMPARE(notices.fake.notices.size(), 4);
    QVERIFY(notices.settle());
    QCOMPARE(notices.fake.notices.size(), 4);
    QCOMPARE(notices.fake.notices.last().body, QStringLiteral("秘密会议"));
}

void TestReminders::desktopNotice()
{
    QFETCH(bool, daily);
    QFETCH(bool, markup);
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(bool, alertStays);
    QFETCH(bool, closeAsked);
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    Chime::setPlayer([] {});
    NoticeBus notices;
    QVERIFY2(notices.ready(), qPrintable(notices.bus.error()));
    if (markup) {
        notices.fake.capabilities << QStringLiteral("body-markup");
    }
    // Tags, an ampersand and a newline: escaped when the service advertises body-markup, sent
    // unchanged otherwise.
    const char* text = "<b>开会</b> & 带上\n报告";
    const qint64 id = daily ? addDaily("09:30:00", text) : addOnce("09:30:00", kToday, text);
    TFormMain window;
    window.show();
    ShowAlamAlert(QString::number(id), QString::fromUtf8(text), daily, now);
    QPointer<TFormShowAlam> alert = notices.posted();
    QVERIFY(alert);
    QCOMPARE(notices.fake.notices.size(), 1);
    const FakeNotifications::Notice& posted = notices.fake.notices.first();
    QCOMPARE(posted.app, QStringLiteral("Vornet-Halvik"));
    // replaces 0 asks for a new notification. Timeout 0 and urgency 2 (critical in the
    // specification) ask the service to keep it up until it is answered.
    QCOMPARE(posted.replaces, 0u);
    QCOMPARE(posted.summary, QStringLiteral("提醒"));
    // Where the service reads markup the text is escaped, so it reads as typed.
    QCOMPARE(posted.body,
             markup ? QStringLiteral("&lt;b&gt;开会&lt;/b&gt; &amp; 带上\n报告") : QString::fromUtf8(text));
    // Actions alternate key and label. "seen" and "later" are the keys the invoke rows use.
    QCOMPARE(posted.actions, (QStringList{"seen", "看到了", "later", "稍后提醒"}));
    QCOMPARE(posted.timeout, 0);
    QCOMPARE(posted.hints.value(QStringLiteral("urgency")).toInt(), 2);
    const uint number = alert->findChild<AlertNotice*>()->Id();

    // Taken before the answer, so the "as it was" rows can prove that nothing was written.
    const qint64 changes = QueryInt(QStringLiteral("select total_changes()"));
    const QString where = answer.section(QLatin1Char(' '), 0, 0);
    const QString what = answer.section(QLatin1Char(' '), 1);
    if (where == QLatin1String("action")) {
        notices.fake.invoke(number, what);
    } else if (where == QLatin1String("closed")) {
        notices.fake.closeByService(number, what.toUInt());
    } else {
        // Buttons live on the alert window, so it must be on screen before the click.
        QVERIFY(QTest::qWaitFor([&] { return alert && alert->isVisible(); }));
        (what == QLatin1String("save") ? alert->btnOkSave : alert->btnOkDel)->click();
    }
    if (alertStays) {
        // Something that must change nothing.
        QVERIFY(notices.settle());
        QVERIFY(alert);
        QCOMPARE(QueryInt(QStringLiteral("select total_changes()")), changes);
        // The alert still answers; a notification the service dropped is not closed.
        alert->btnOkSave->click();
    }
    QTRY_VERIFY(alert.isNull());
    if (stored == QLatin1String("seen")) {
        QTRY_COMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(id)), 1);
    } else if (stored == QLatin1String("deleted")) {
        QTRY_COMPARE(QueryInt(QStringLiteral("select count(*) from Alam where ID=%1").arg(id)), 0);
    } else if (stored == QLatin1String("in 5 minutes")) {
        // The notification's later action snoozes by AlertNotice::kLaterSeconds and leaves the
        // reminder unseen.
        QTRY_COMPARE(AlamStore.DueAt(now.addSecs(AlertNotice::kLaterSeconds)).size(), 1);
        QCOMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(id)), 0);
    } else if (!alertStays) {
        QVERIFY(notices.settle());
        QCOMPARE(QueryInt(QStringLiteral("select total_changes()")), changes);
    }
    if (closeAsked) {
        // The close request carries the number the service gave, and no other.
        QTRY_COMPARE(notices.fake.closed, QList<uint>{number});
    } else {
        QVERIFY(notices.settle());
        QCOMPARE(notices.fake.closed, QList<uint>{});
    }
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestReminders::desktopNoticeWithoutService()
{
    TestEnv env;
    Chime::setPlayer([] {});
    NoticeBus notices(false);
    QVERIFY2(notices.ready(), qPrintable(notices.bus.error()));
    const qint64 first = addOnce("09:30:00", kToday, "first");
    const qint64 second = addOnce("09:31:00", kToday, "second");
    TFormMain window;
    window.show();
    // Nobody serves notifications: the alert alone, and not a word about it.
    ExceptionHandler.LastMessage.clear();
    ShowAlamAlert(QString::number(first), QStringLiteral("first"), false);
    QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().last();
    QVERIFY(notices.settle());
    QVERIFY(env.messages.boxes().isEmpty());
    QCOMPARE(ExceptionHandler.LastMessage, QString());
    // A service that starts later serves the alerts that come later.
    QVERIFY(notices.serve());
    ShowAlamAlert(QString::number(second), QStringLiteral("second"), false);
    TFormShowAlam* later = notices.posted();
    QVERIFY(later);
    QCOMPARE(notices.fake.notices.size(), 1);
    QCOMPARE(notices.fake.notices.first().body, QStringLiteral("second"));
    notices.fake.invoke(later->findChild<AlertNotice*>()->Id(), QStringLiteral("seen"));
    QTRY_COMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(second)), 1);
    alert->btnOkSave->click();
    QTRY_COMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(first)), 1);
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestReminders::desktopNoticeAnsweredBeforePosted()
{
    TestEnv env;
    Chime::setPlayer([] {});
    NoticeBus notices;
    QVERIFY2(notices.ready(), qPrintable(notices.bus.error()));
    notices.fake.holdReplies = true;
    addDaily("09:30:00", "daily");
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true);
    QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().last();
    QTRY_COMPARE(notices.fake.notices.size(), 1);
    alert->btnOkSave->click();
    QTRY_VERIFY(alert.isNull());
    // The service's number comes after the alert went: that notification goes too.
    notices.fake.release();
    // The fake gives its first notice the number 1, and that is the only notice posted here.
    QTRY_COMPARE(notices.fake.closed, QList<uint>{1});
}

void TestReminders::missedWhileAway()
{
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    Chime::setPlayer([] {});
    const qint64 first = addOnce("08:00:00", kToday, "missed first");
    addOnce("09:00:00", kToday, "missed second");
    addOnce("09:10:00", kToday, "seen", true);
    addDaily("07:00:00", "daily");
    addOnce("11:00:00", kToday, "later");
    // Shown after the main window, so that the main window does not cover it.
    struct ShowOrder : QObject
    {
        QStringList shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow()) {
                shown << watched->objectName();
            }
            // Returning false lets every event continue to its target.
            return false;
        }
    } order;
    qApp->installEventFilter(&order);
    TFormMain window;
    window.show();
    // One window for all of them, no alert each.
    QPointer<TFormMissedAlam> missed = TFormMissedAlam::Current();
    QVERIFY(missed);
    QTRY_VERIFY(missed->isVisible());
    qApp->removeEventFilter(&order);
    QCOMPARE(order.shown, (QStringList{"FormMain", "FormMissedAlam"}));
    QCOMPARE(missed->windowTitle(), QStringLiteral("错过的提醒"));
    QVERIFY(TFormShowAlam::OpenAlerts().isEmpty());
    // Time and text columns of each row in the missed window.
    auto texts = [&missed] {
        QStringList out;
        for (int i = 0; i < missed->lvMissed->topLevelItemCount(); ++i) {
            out << missed->lvMissed->topLevelItem(i)->text(1) + QLatin1Char(' ') +
                       missed->lvMissed->topLevelItem(i)->text(2);
        }
        return out;
    };
    QCOMPARE(texts(), (QStringList{"2024-03-15 08:00:00 missed first", "2024-03-15 09:00:00 missed second"}));
    // The chosen row alone, then all that are left.
    missed->lvMissed->topLevelItem(0)->setSelected(true);
    missed->btnOkDel->click();
    QTRY_COMPARE(QueryInt(QStringLiteral("select count(*) from Alam where ID=%1").arg(first)), 0);
    QCOMPARE(texts(), QStringList{"2024-03-15 09:00:00 missed second"});
    QVERIFY(env.messages.boxes().isEmpty());
    // The next question is answered yes. With no row selected, save asks once, marks every
    // remaining row seen and closes the window, giving 2 seen rows: "seen" and "missed second".
    env.messages.answer(true); // none chosen: all, once asked
    missed->btnOkSave->click();
    QTRY_VERIFY(missed.isNull());
    QTRY_COMPARE(QueryInt(QStringLiteral("select count(*) from Alam where bLook<>0")), 2);

    // The clock jumps ahead past the catch-up window (the machine slept): what
    // fell due meanwhile is listed, not alerted.
    addOnce("10:00:00", kToday, "while asleep");
    // A tick has looked at the present second: it sets the timer to the next one.
    QTRY_VERIFY_WITH_TIMEOUT(window.tmr1->interval() != 1000, 5000);
    // Two hours ahead, to about 11:30, far beyond five minutes. Both 10:00 and 11:00 land in a new
    // missed window and no alert is raised.
    Clock::advance(2 * 3600);
    QTRY_VERIFY_WITH_TIMEOUT(TFormMissedAlam::Current(), 3000);
    missed = TFormMissedAlam::Current();
    QCOMPARE(texts(), (QStringList{"2024-03-15 10:00:00 while asleep", "2024-03-15 11:00:00 later"}));
    QVERIFY(TFormShowAlam::OpenAlerts().isEmpty());
    TFormShowAlam::CloseAll();
    // CloseAll also closes the missed window.
    QVERIFY(!TFormMissedAlam::Current());
}

void TestReminders::nothingMissedShowsNothing()
{
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    addOnce("09:00:00", kToday, "seen", true);
    addOnce("11:00:00", kToday, "later");
    TFormMain window;
    window.show();
    QTest::qWait(50);
    QVERIFY(!TFormMissedAlam::Current());
}

void TestReminders::seenRowRepaintsWhole()
{
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    const qint64 id = addOnce("09:00:00", kToday, "missed");
    TFormMain window;
    window.pgc1->setCurrentWidget(window.ts3);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* list = window.ts3->lv1;
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("错过的"));
    struct PaintedRegion : QObject
    {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } painted;
    // Lets the initial paints finish, so the filter collects only what WMAlamSeen causes.
    QTest::qWait(50);
    list->viewport()->installEventFilter(&painted);
    window.ts3->WMAlamSeen(static_cast<int>(id));
    QTRY_VERIFY(!painted.region.isEmpty());
    // The time cell, not only the status cell, turns blue at once.
    const QRect timeCell = list->visualItemRect(list->topLevelItem(0))
                               .intersected(QRect(list->header()->sectionViewportPosition(1), 0,
                                                  list->header()->sectionSize(1), list->height()));
    QVERIFY(painted.region.contains(timeCell.center()));
}

void TestReminders::answerForUnlistedReminder()
{
    TestEnv env;
    const qint64 tomorrow = addOnce("09:00:00", kToday.addDays(1), "tomorrow");
    TFormMain window;
    window.show();
    QCOMPARE(window.ts3->lv1->topLevelItemCount(), 0);
    window.ts3->WMAlamSeen(static_cast<int>(tomorrow));
    QCOMPARE(QueryInt(QStringLiteral("select bLook<>0 from Alam")), 1);
    window.ts3->WMAlamDelete(static_cast<int>(tomorrow));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), 0);
    QCOMPARE(window.ts3->lv1->topLevelItemCount(), 0);
}

void TestReminders::editorChecks_data()
{
    // refusal is the single message expected, or empty when the editor accepts. secondsFromNow
    // places the chosen moment relative to 14:05:09.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("daily");
    QTest::addColumn<int>("secondsFromNow");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("blank text") << " \n\t " << false << 60 << "提醒内容不能为空！";
    // Empty text with a past time shows only the text message, so text is checked before time.
    QTest::newRow("text checked before time") << "" << false << -60 << "提醒内容不能为空！";
    QTest::newRow("one second past") << "x" << false << -1 << "设置的提醒时间不能早于当前时间！";
    QTest::newRow("past but daily") << "x" << true << -1 << "";
    // A moment equal to now is accepted; only a moment earlier than now is refused.
    QTest::newRow("exactly now") << "x" << false << 0 << "";
    QTest::newRow("blanks around kept") << "  x  " << false << 10 << "";
    // U+00A0 and U+2028 are stored as typed, like ordinary blanks around the text.
    QTest::newRow("no-break space and line separator kept")
        << QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c") << false
        << 10 << "";
}

void TestReminders::editorChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, daily);
    QFETCH(int, secondsFromNow);
    QFETCH(QString, refusal);
    TestEnv env(true, QDateTime(kToday, QTime(14, 5, 9)));
    int result = 0;
    ModalPoller poller([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddAlam*>(d);
        QVERIFY(dlg);
        const QDateTime moment = Clock::now().addSecs(secondsFromNow);
        dlg->DBDay->setDate(moment.date());
        dlg->DBTime->setTime(moment.time());
        (daily ? dlg->rbDay : dlg->rbTime)->setChecked(true);
        dlg->mmoNote->setPlainText(text);
        dlg->btnOK->click();
        QCOMPARE(dlg->isVisible(), !refusal.isEmpty());
    });
    result = ShowAddAlamDlg();
    QCOMPARE(result, refusal.isEmpty() ? int(mrOk) : int(mrCancel));
    QCOMPARE(env.messages.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), refusal.isEmpty() ? 1 : 0);
    if (refusal.isEmpty()) {
        DbAccess->OpenQuery(QStringLiteral("select * from Alam"));
        QCOMPARE(DbAccess->Query.asString(QStringLiteral("ReMark")), text);
        QCOMPARE(DbAccess->Query.asBoolean(QStringLiteral("ReDay")), daily);
        // A daily saved by this editor has a NULL AlamDate; a one-off has a date.
        QCOMPARE(DbAccess->Query.value(QStringLiteral("AlamDate")).isNull(), daily);
    }
}

void TestReminders::quickOffsets_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("1 hour") << QTime(14, 5, 9) << "N11" << QDateTime(kToday, QTime(15, 5, 9));
    // 23:30 plus one hour becomes 00:30 on the next date.
    QTest::newRow("1 hour past midnight") << QTime(23, 30, 0) << "N11" << QDateTime(kToday.addDays(1), QTime(0, 30, 0));
    QTest::newRow("1 day") << QTime(14, 5, 9) << "N12" << QDateTime(kToday.addDays(1), QTime(14, 5, 9));
    QTest::newRow("2 days") << QTime(14, 5, 9) << "N32" << QDateTime(kToday.addDays(2), QTime(14, 5, 9));
    QTest::newRow("3 days") << QTime(14, 5, 9) << "N1" << QDateTime(kToday.addDays(3), QTime(14, 5, 9));
    QTest::newRow("7 days") << QTime(14, 5, 9) << "N71" << QDateTime(kToday.addDays(7), QTime(14, 5, 9));
    QTest::newRow("10 days") << QTime(14, 5, 9) << "N101" << QDateTime(kToday.addDays(10), QTime(14, 5, 9));
    QTest::newRow("30 days") << QTime(23, 59, 59) << "N301" << QDateTime(kToday.addDays(30), QTime(23, 59, 59));
}

void TestReminders::quickOffsets()
{
    QFETCH(QTime, now);
    QFETCH(QString, item);
    QFETCH(QDateTime, expected);
    TestEnv env(true, QDateTime(kToday, now));
    TFormAddAlam dlg;
    // The new dialog starts one hour ahead, by the same rule.
    QCOMPARE(dlg.ChosenMoment(), QDateTime(kToday, now).addSecs(3600));
    dlg.DBDay->setDate(QDate(2000, 1, 1));
    dlg.DBTime->setTime(QTime(1, 2, 3));
    dlg.pm1->findChild<QAction*>(item)->trigger();
    QCOMPARE(dlg.ChosenMoment(), expected);
}

void TestReminders::onceDailySwitchResetsDate()
{
    TestEnv env;
    TFormAddAlam dlg;
    dlg.show();
    dlg.DBDay->setDate(QDate(2030, 5, 5));
    dlg.rbDay->click();
    QVERIFY(!dlg.DBDay->isVisible() && !dlg.btn1->isVisible() && !dlg.LabDay->isVisible());
    dlg.rbTime->click();
    QVERIFY(dlg.DBDay->isVisible());
    QCOMPARE(dlg.DBDay->date(), kToday);
}

void TestReminders::modifyDialog()
{
    TestEnv env;
    const qint64 id = addOnce("10:00:00", kToday, "once");
    AlamStore.SetAlamSeen(QString::number(id));
    ModalPoller toDaily([](QDialog* d) {
        auto* dlg = qobject_cast<TFormModAlam*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("修改提醒"));
        QCOMPARE(dlg->mmoNote->toPlainText(), QStringLiteral("once"));
        QCOMPARE(dlg->DBTime->time(), QTime(10, 0, 0));
        QVERIFY(dlg->rbTime->isChecked());
        dlg->rbDay->click();
        dlg->btnOK->click();
    });
    QCOMPARE(ShowModAlamDlg(QString::number(id)), int(mrOk));
    DbAccess->OpenQuery(SqlFormat(Sql::AlamRead, {QString::number(id)}));
    // A daily saved through this dialog stores 1981-02-14 as its date, with ReDay true and bLook
    // reset to unseen.
    QCOMPARE(DbAccess->Query.asString(QStringLiteral("AlamDate")), QStringLiteral("1981-02-14"));
    QVERIFY(DbAccess->Query.asBoolean(QStringLiteral("ReDay")));
    QVERIFY(!DbAccess->Query.asBoolean(QStringLiteral("bLook")));

    ModalPoller toOnce([](QDialog* d) {
        auto* dlg = qobject_cast<TFormModAlam*>(d);
        QVERIFY(dlg->rbDay->isChecked());
        // While daily, the date field is hidden.
        QVERIFY(dlg->DBDay->isHidden());
        dlg->rbTime->click();
        dlg->DBDay->setDate(kToday.addDays(2));
        dlg->btnOK->click();
    });
    QCOMPARE(ShowModAlamDlg(QString::number(id)), int(mrOk));
    DbAccess->OpenQuery(SqlFormat(Sql::AlamRead, {QString::number(id)}));
    // kToday plus two days, stored in ISO form.
    QCOMPARE(DbAccess->Query.asString(QStringLiteral("AlamDate")), QStringLiteral("2024-03-17"));
    QVERIFY(!DbAccess->Query.asBoolean(QStringLiteral("ReDay")));
}

void TestReminders::tabCommands()
{
    TestEnv env;
    addOnce("10:00:00", kToday, "today");
    addOnce("10:00:00", kToday.addDays(1), "tomorrow");
    TFormMain window;
    window.show();
    RemindersTab* tab = window.ts3;
    tab->rbTomorrow->click();
    QCOMPARE(rowsOf(tab->lv1).size(), 1);
    // No row selected: modify and delete do nothing and ask nothing.
    tab->lv1->setCurrentItem(nullptr);
    tab->NModAlam->trigger();
    tab->NDelAlam->trigger();
    QVERIFY(env.messages.boxes().isEmpty());

    ModalPoller add([](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddAlam*>(d);
        dlg->mmoNote->setPlainText(QStringLiteral("new"));
        dlg->btnOK->click();
    });
    // Adding switches the filter to All, which CurrentFilter reports as 5, so the new reminder
    // appears among three rows.
    tab->NAddAlam->trigger();
    QVERIFY(add.handled());
    QVERIFY(tab->rbAll->isChecked());
    QCOMPARE(tab->CurrentFilter(), 5);
    QCOMPARE(rowsOf(tab->lv1).size(), 3);

    // In the order they fall due: tomorrow's last.
    QCOMPARE(tab->lv1->topLevelItem(2)->text(2), QStringLiteral("tomorrow"));
    tab->lv1->setCurrentItem(tab->lv1->topLevelItem(2));
    // The delete confirmation is answered yes. Its text names the reminder, and the row leaves
    // both the list and the table.
    env.messages.answer(true);
    tab->NDelAlam->trigger();
    QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("确实要删除 tomorrow 吗？")});
    QCOMPARE(rowsOf(tab->lv1).size(), 2);
    QVERIFY(!rowsOf(tab->lv1).join(QLatin1Char(' ')).contains(QStringLiteral("tomorrow")));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), 2);
}

void TestReminders::phrases()
{
    TestEnv env;
    // An empty list: OK picks nothing and the dialog stays open.
    ModalPoller empty([](QDialog* d) {
        // With no phrases, OK picks nothing and keeps the dialog open. Triggering N2 and N3 on the
        // empty list shows no box, and the dialog ends with mrCancel.
        auto* dlg = qobject_cast<TFormAlamContext*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("提醒内容"));
        dlg->btnOK->click();
        QVERIFY(dlg->isVisible());
        dlg->N2->trigger();
        dlg->N3->trigger();
    });
    QCOMPARE(ShowAlamContextDlg().first, int(mrCancel));
    QVERIFY(env.messages.boxes().isEmpty());

    // New phrases: blanks refused, blanks around kept.
    for (const QString& typed : {QStringLiteral("  "), QStringLiteral(" 喝水 ")}) {
        ModalPoller add([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormEditAlamContext*>(d);
            QCOMPARE(dlg->windowTitle(), QStringLiteral("新建提醒内容"));
            dlg->mmoNote->setPlainText(typed);
            dlg->btnOK->click();
        });
        ShowAddAlamContextDlg();
    }
    QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("提醒内容不能为空！")});
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from AlamContext")), 1);

    // Picking one in the editor replaces the text typed so far.
    TFormAddAlam editor;
    editor.mmoNote->setPlainText(QStringLiteral("typed"));
    ModalPoller pick([](QDialog* d) {
        auto* dlg = qobject_cast<TFormAlamContext*>(d);
        QCOMPARE(dlg->lv1->topLevelItemCount(), 1);
        QTreeWidgetItem* item = dlg->lv1->topLevelItem(0);
        // Centred like its column.
        QCOMPARE(Qt::Alignment(item->textAlignment(1)) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        dlg->lv1->setCurrentItem(item);
        // Double-clicking the current item picks it. The dialog ends, and the phrase replaces
        // "typed" in the editor.
        emit dlg->lv1->itemDoubleClicked(item, 1);
    });
    editor.btnAlamContext->click();
    QVERIFY(pick.handled());
    QCOMPARE(editor.mmoNote->toPlainText(), QStringLiteral(" 喝水 "));
}

QTEST_MAIN(TestReminders)
namespace {

// Little-endian: the low byte comes first, and bits beyond the byte count are dropped. For
// example, le(22050, 2) gives 0x22 0x56.
QByteArray le(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(char((v >> (8 * i)) & 0xff));
    }
    return out;
}

QByteArray riffChunk(const QByteArray& id, const QByteArray& body, qsizetype claimed = -1)
{
    // A chunk id, a four-byte size and the body, plus a pad byte after an odd body, as RIFF
    // requires. claimed overrides only the size field, for headers that lie. For example, "LIST"
    // with "abc" takes 12 bytes.
    QByteArray out = id + le(quint32(claimed < 0 ? body.size() : claimed), 4) + body;
    return body.size() % 2 ? out + '\0' : out;
}

QByteArray fmtChunk(int tag, int channels, int rate, int bits, int align = -1)
{
    // A 16-byte PCM fmt body: tag, channels, rate, byte rate (rate*channels*bits/8), block align
    // and bits. For 22050 Hz mono 16-bit, the byte rate is 44100 and the align is 2. align
    // overrides only the block align.
    return riffChunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                                 le(align < 0 ? channels * bits / 8 : align, 2) + le(bits, 2));
}

QByteArray wave(const QByteArray& chunks, const QByteArray& form = "WAVE")
{
    // The RIFF size counts the four-byte form tag plus every chunk. form can be swapped to build a
    // RIFF file that is not WAVE.
    return "RIFF" + le(quint32(4 + chunks.size()), 4) + form + chunks;
}

} // namespace

void TestReminders::wavReading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rate"); // 0: not readable
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("bytes");

    // 400 bytes of sample data, a whole number of frames for every layout used below.
    const QByteArray pcm(400, '\x10');
    QTest::newRow("mono 16-bit") << wave(fmtChunk(1, 1, 22050, 16) + riffChunk("data", pcm)) << 22050 << 1 << 16 << 400;
    QTest::newRow("stereo 8-bit after an odd-sized chunk")
        << wave(fmtChunk(1, 2, 8000, 8) + riffChunk("LIST", "abc") + riffChunk("data", pcm)) << 8000 << 2 << 8 << 400;
    QTest::newRow("longer fmt, part frame dropped")
        << wave(riffChunk("fmt ", fmtChunk(1, 2, 44100, 16).mid(8) + le(0, 2)) + riffChunk("data", pcm.left(7)))
        << 44100 << 2 << 16 << 4;
    // Replaces the leading "RIFF" with "RIFX" and keeps the rest of the file.
    QTest::newRow("not RIFF") << "RIFX" + wave(fmtChunk(1, 1, 22050, 16) + riffChunk("data", pcm)).mid(4) << 0 << 0 << 0
                              << 0;
    QTest::newRow("not WAVE") << wave(fmtChunk(1, 1, 22050, 16) + riffChunk("data", pcm), "AVI ") << 0 << 0 << 0 << 0;
    QTest::newRow("data before fmt") << wave(riffChunk("data", pcm) + fmtChunk(1, 1, 22050, 16)) << 0 << 0 << 0 << 0;
    // An fmt body of only 4 bytes, holding the tag and channel count.
    QTest::newRow("fmt too short") << wave(riffChunk("fmt ", le(1, 2) + le(1, 2)) + riffChunk("data", pcm)) << 0 << 0
                                   << 0 << 0;
    // Tag 2 in place of the PCM tag 1.
    QTest::newRow("compressed") << wave(fmtChunk(2, 1, 22050, 4) + riffChunk("data", pcm)) << 0 << 0 << 0 << 0;
    QTest::newRow("24-bit") << wave(fmtChunk(1, 1, 22050, 24) + riffChunk("data", pcm)) << 0 << 0 << 0 << 0;
    QTest::newRow("no channels") << wave(fmtChunk(1, 0, 22050, 16) + riffChunk("data", pcm)) << 0 << 0 << 0 << 0;
    QTest::newRow("six channels") << wave(fmtChunk(1, 6, 22050, 16) + riffChunk("data", pcm)) << 0 << 0 << 0 << 0;
    QTest::newRow("rate 0") << wave(fmtChunk(1, 1, 0, 16) + riffChunk("data", pcm)) << 0 << 0 << 0 << 0;
    // Block align 4 where mono 16-bit needs 2.
    QTest::newRow("frame size wrong") << wave(fmtChunk(1, 1, 22050, 16, 4) + riffChunk("data", pcm)) << 0 << 0 << 0
                                      << 0;
    QTest::newRow("data longer than the file")
        << wave(fmtChunk(1, 1, 22050, 16) + riffChunk("data", pcm, 0x7ffffff0)) << 0 << 0 << 0 << 0;
    // Three bytes cannot hold even a chunk header.
    QTest::newRow("no data") << wave(fmtChunk(1, 1, 22050, 16) + "dat") << 0 << 0 << 0 << 0;
    // A stereo 16-bit frame takes 4 bytes, so 3 bytes hold none.
    QTest::newRow("no whole frame") << wave(fmtChunk(1, 2, 22050, 16) + riffChunk("data", "abc")) << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << 0;
}

void TestReminders::wavReading()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rate);
    const std::optional<WavPcm> pcm = ReadWav(file);
    // A rate of 0 marks rows that must fail to parse. Every other row compares all four fields.
    QCOMPARE(pcm.has_value(), rate != 0);
    if (pcm) {
        QCOMPARE(pcm->rate, rate);
        QTEST(pcm->channels, "channels");
        QTEST(pcm->bits, "bits");
        QTEST(int(pcm->samples.size()), "bytes");
    }
}

void TestReminders::volumeScalesSamples()
{
    // 16-bit samples are signed and rounded to the nearest value. 32767 gives 26213.6, stored as
    // 26214. -32768 gives -26214.4, stored as -26214. 100 gives 80. -1 gives -0.8, stored as -1.
    WavPcm wide{22050, 1, 16, le(32767, 2) + le(0x8000, 2) + le(100, 2) + le(0xffff, 2)};
    ScaleVolume(wide, 0.8);
    QCOMPARE(wide.samples, le(26214, 2) + le(quint16(-26214), 2) + le(80, 2) + le(quint16(-1), 2));
    // 8-bit samples are unsigned around 128. 0xff (127) gives 101.6, stored as 102 + 128 = 0xe6.
    // 0x00 (-128) gives -102.4, stored as -102 + 128 = 0x1a. 0x80 stays unchanged.
    WavPcm narrow{8000, 1, 8, QByteArray("\xff\x00\x80", 3)};
    ScaleVolume(narrow, 0.8);
    QCOMPARE(narrow.samples, QByteArray("\xe6\x1a\x80", 3));

    // The program's own chime is such a file.
    QFile chime(QStringLiteral(":/chime.wav"));
    QVERIFY(chime.open(QIODevice::ReadOnly));
    const std::optional<WavPcm> own = ReadWav(chime.readAll());
    QVERIFY(own);
    // The bundled chime parses, and its sample bytes exceed one second's worth,
    // rate*channels*bits/8.
    QVERIFY(own->samples.size() > own->rate * own->channels * own->bits / 8);
}

void TestReminders::chimeWithoutSoundServerBeeps()
{
    TestEnv env;
    // qgetenv returns a null array when the variable is unset, which lets the guard tell unset
    // apart from empty.
    const QByteArray server = qgetenv("PULSE_SERVER");
    const auto restore = qScopeGuard([&server] {
        if (server.isNull()) {
            qunsetenv("PULSE_SERVER");
        } else {
            qputenv("PULSE_SERVER", server);
        }
    });
    // Points the sound client at a socket path inside the test directory where no server listens.
    qputenv("PULSE_SERVER", "unix:" + env.file(QStringLiteral("no-server")).toUtf8());
    // 1600 zero bytes at 8000 Hz mono 16-bit make 800 frames, a tenth of a second of silence.
    const WavPcm pcm = *ReadWav(wave(fmtChunk(1, 1, 8000, 16) + riffChunk("data", QByteArray(1600, '\0'))));
    QString why;
    // A client library that cannot be loaded makes play fail, with the library's name in why.
    QVERIFY(!SoundOutput::play(pcm, &why, "libvh-no-such-sound-client.so.0"));
    QVERIFY2(why.contains(QStringLiteral("libvh-no-such-sound-client.so.0")), qPrintable(why));
    why.clear();
    // With the default library, the missing server still makes play fail and gives a reason.
    QVERIFY(!SoundOutput::play(pcm, &why));
    QVERIFY(!why.isEmpty());

    // The chime asks on its own thread and beeps in the window's: two at once
    // make one beep or two, and a later one is heard again.
    int beeps = 0;
    Chime::setBeep([&beeps] {
        // Every beep must run on the application's main thread, whatever thread the chime asked
        // from.
        QCOMPARE(QThread::currentThread(), qApp->thread());
        ++beeps;
    });
    Chime::play();
    Chime::play();
    // Two plays close together may merge into one beep, but never produce more than two.
    QTRY_VERIFY(beeps >= 1);
    QVERIFY(beeps <= 2);
    const int before = beeps;
    Chime::play();
    QTRY_VERIFY(beeps > before);
}

#include "tst_reminders.moc"
