// Reminders when the world is not as expected: the database held by another
// program while an alert is answered, the clock set back or moved to another
// zone, a new day while the list is on the screen, answers that act on every
// missed reminder, and the editor's pickers as a user types into them.
#include "Seed.h"
#include "TestEnv.h"
#include "base/Clock.h"
#include "base/Messages.h"
#include "frame/TFormMain.h"
#include "reminders/AlamScheduler.h"
#include "reminders/Chime.h"
#include "reminders/RemindersTab.h"
#include "reminders/TFormAddAlam.h"
#include "reminders/TFormAlamContext.h"
#include "reminders/TFormMissedAlam.h"
#include "reminders/TFormShowAlam.h"
#include "store/DbConnection.h"
#include "store/TAlam.h"
#include "store/TDbAccess.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>
#include <ctime>

namespace {

const QDate kToday(2024, 3, 15);

// The database as another program holds it: its write lock taken and kept.
struct OtherWriter
{
    // Opens a connection of its own to the file at path and starts a transaction on it, so the
    // program under test finds the write lock taken for as long as this object lives or until
    // release is called.
    explicit OtherWriter(const QString& path)
    {
        connection.open(path);
        // BEGIN IMMEDIATE takes the write lock at once, not at the first write, so the lock is
        // already held before any answer is pressed.
        connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Releasing here means a QVERIFY that fails and returns early still lets the database go
    // before the next case starts.
    ~OtherWriter()
    {
        release();
    }
    // Rolls back at most once: holding stops a second ROLLBACK when release was called by hand and
    // the destructor then runs as well.
    void release()
    {
        if (holding) {
            holding = false;
            connection.exec(QStringLiteral("ROLLBACK"));
        }
    }
    DbConnection connection;
    bool holding = true;
};

// The process's time zone, put back when it goes.
struct ZoneSwitch
{
    // qgetenv gives a null array when TZ is unset, and the destructor uses that to tell an unset
    // variable from one that was set.
    ZoneSwitch() : saved(qgetenv("TZ"))
    {}
    ~ZoneSwitch()
    {
        // TZ was absent before, so it is removed again rather than left set to an empty value.
        if (saved.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", saved);
        }
        // tzset makes the C library read TZ again; without it, local-time conversions could keep
        // using the old zone.
        tzset();
    }
    // Static, so one case can switch zones several times; only the instance's destructor puts the
    // saved zone back.
    static void to(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    QByteArray saved;
};

// Collects one column of the top-level rows, in order; for example, column 2 of a two-row list
// gives {"first", "second"}. Child rows are not visited.
QStringList texts(QTreeWidget* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        out << list->topLevelItem(i)->text(column);
    }
    return out;
}

} // namespace

class TestRemindersRobust : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row of every test, so an alert left open by a failing or early-returning
    // case cannot add to OpenAlerts in the next one.
    void cleanup()
    {
        TFormShowAlam::CloseAll();
    }
    void answerWaitsForTheDatabase_data();
    void answerWaitsForTheDatabase();
    void nestedErrorsLogTheirOwnStatements();
    void missedAnswerWaitsForTheDatabase();
    void seenNeverAlertsAgain_data();
    void seenNeverAlertsAgain();
    void noTwinWhileAnAlertWaits();
    void missedAsksBeforeActingOnAll_data();
    void missedAsksBeforeActingOnAll();
    void missedOpensWhereTheUserLooks();
    void listFollowsTheDate_data();
    void listFollowsTheDate();
    void typedDigitsFillTheSection_data();
    void typedDigitsFillTheSection();
    void textBoxesWholeWhenScaled();
};

void TestRemindersRobust::answerWaitsForTheDatabase_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("看到了并保留") << "save";
    QTest::newRow("看到了并删除") << "delete";
    QTest::newRow("稍后提醒 5 分钟") << "later";
}

void TestRemindersRobust::answerWaitsForTheDatabase()
{
    QFETCH(QString, answer);
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    // A player that does nothing, so alerts open without sound.
    Chime::setPlayer([] {});
    const qint64 id = addOnce("09:30:00", kToday, "busy");
    const QString ids = QString::number(id);
    TFormMain window;
    window.show();
    ShowAlamAlert(ids, QStringLiteral("busy"), false, now);
    // QPointer turns null once the alert is deleted; the QTRY_VERIFY after the second press waits
    // for exactly that.
    QPointer<TFormShowAlam> alert = TFormShowAlam::OpenAlerts().last();
    // For "later", the first action of the later menu is triggered; stored then expects the
    // reminder moved by five minutes, from 09:30 to 09:35.
    const auto press = [&] {
        if (answer == QLatin1String("save")) {
            alert->btnOkSave->click();
        } else if (answer == QLatin1String("delete")) {
            alert->btnOkDel->click();
        } else {
            alert->pmLater->actions().first()->trigger();
        }
    };
    // Reads the result back from the database: delete expects no row with the ID, save expects
    // bLook nonzero, and later reloads the reminder and compares its time.
    const auto stored = [&] {
        if (answer == QLatin1String("delete")) {
            return QueryInt(QStringLiteral("select count(*) from Alam where ID=%1").arg(ids)) == 0;
        }
        if (answer == QLatin1String("save")) {
            return QueryInt(QStringLiteral("select bLook<>0 from Alam where ID=%1").arg(ids)) == 1;
        }
        AlamStore.LoadAlam(ids);
        return AlamStore.AlamTime == QTime(9, 35, 0);
    };

    // The lock is taken only after the window and the alert exist, so only the answer's write runs
    // into it.
    OtherWriter other(env.dbPath());
    press();
    // Refused: the alert stays with the reason, and the answer is not lost.
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QVERIFY(alert->lblFailed->isVisible());
    QCOMPARE(alert->lblFailed->text(), QStringLiteral("未能保存：数据库正被其他程序占用。提醒仍保留，请稍后再试。"));
    // One box only: the refusal is shown in the alert's label and reported once.
    QCOMPARE(env.messages.boxes().size(), 1);
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库操作失败！")));
    // Released before the check, so the second press can succeed; stored() still being false shows
    // the refused answer was not carried out later on its own.
    other.release();
    QVERIFY(!stored());

    // Once the other program lets go, the same answer is stored and the alert goes.
    press();
    QTRY_VERIFY(alert.isNull());
    QVERIFY(stored());
    // Still one box: the successful second press adds none.
    QCOMPARE(env.messages.boxes().size(), 1);
}

void TestRemindersRobust::nestedErrorsLogTheirOwnStatements()
{
    const QDateTime now(kToday, QTime(9, 30, 0));
    TestEnv env(true, now);
    Chime::setPlayer([] {});
    const QString a = QString::number(addOnce("09:30:00", kToday, "a"));
    const QString b = QString::number(addOnce("09:30:00", kToday, "b"));
    TFormMain window;
    window.show();
    ShowAlamAlert(a, QStringLiteral("a"), false, now);
    ShowAlamAlert(b, QStringLiteral("b"), false, now);
    const QList<TFormShowAlam*> alerts = TFormShowAlam::OpenAlerts();
    QCOMPARE(alerts.size(), 2);
    // QPointers, so an alert deleted by the click inside the presenter becomes null instead of
    // dangling; the check after the click requires both to survive.
    QPointer<TFormShowAlam> first = alerts.at(0), second = alerts.at(1);

    OtherWriter other(env.dbPath());
    // The second alert is answered while the first one's error box is open.
    QStringList shown;
    // Stands in for the message box: while the first failure's text is being shown, it answers the
    // second alert, so a second failure happens inside the first. It returns false to every
    // question.
    Messages::setPresenter([&](Messages::Kind, const QString&, const QString& text) {
        shown << text;
        if (shown.size() == 1) {
            second->btnOkDel->click();
        }
        return false;
    });
    first->btnOkSave->click();
    // Two texts: the outer failure and the nested one are each shown once.
    QCOMPARE(shown.size(), 2);
    QVERIFY(first && second);
    const QString log = env.logText(kToday);
    // Each failure is logged with its own statement, once each: the save's update names a and the
    // delete names b, so the nested error neither overwrote nor repeated the outer one's
    // statement.
    QCOMPARE(log.count(QStringLiteral("数据库操作失败！")), 2);
    QCOMPARE(log.count(QStringLiteral("update Alam set bLook=1 where ID=%1").arg(a)), 1);
    // The space after the ID is part of the text matched.
    QCOMPARE(log.count(QStringLiteral("delete from Alam where ID=%1 ").arg(b)), 1);
}

void TestRemindersRobust::missedAnswerWaitsForTheDatabase()
{
    // The clock reads 09:30 while both reminders, at 08:00 and 09:00, are already past, so showing
    // the main window opens the missed-reminders window.
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    addOnce("08:00:00", kToday, "first");
    addOnce("09:00:00", kToday, "second");
    TFormMain window;
    window.show();
    QPointer<TFormMissedAlam> missed = TFormMissedAlam::Current();
    QVERIFY(missed);
    // Selects row 1, the 09:00 reminder; once the delete succeeds, only "first" remains.
    missed->lvMissed->topLevelItem(1)->setSelected(true);
    {
        // The other writer lives only inside this block, so the lock is released before the checks
        // and the second click.
        OtherWriter other(env.dbPath());
        missed->btnOkDel->click();
    }
    // Nothing stored, nothing gone from the window, and it says why.
    QVERIFY(missed);
    QCOMPARE(missed->lvMissed->topLevelItemCount(), 2);
    // isVisibleTo(missed) asks whether the label is shown within the window, whatever the window's
    // own state on screen.
    QVERIFY(missed->lblFailed->isVisibleTo(missed));
    QVERIFY(missed->lblFailed->text().contains(QStringLiteral("数据库正被其他程序占用")));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), 2);
    QCOMPARE(env.messages.boxes().size(), 1);
    missed->btnOkDel->click();
    QCOMPARE(texts(missed->lvMissed, 2), QStringList{QStringLiteral("first")});
    // A successful retry hides the failure label again.
    QVERIFY(!missed->lblFailed->isVisibleTo(missed));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), 1);
}

void TestRemindersRobust::seenNeverAlertsAgain_data()
{
    // The zone the reminder was set in, the zone after, the moment it fell due,
    // and the moment the clock reads one second before its time again.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("zoneAfter");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("again");
    // 02:00 UTC is 10:00 in Shanghai (UTC+8); in the first row, again is simply one second before
    // due.
    const QDateTime due(kToday, QTime(2, 0, 0), Qt::UTC);
    QTest::newRow("clock set back") << QByteArray("Asia/Shanghai") << QByteArray("Asia/Shanghai") << due
                                    << due.addSecs(-1);
    // Bangkok is UTC+7, so 10:00 there is 03:00 UTC; again is 02:59:59 UTC, one second before the
    // same wall time.
    QTest::newRow("zone moved west") << QByteArray("Asia/Shanghai") << QByteArray("Asia/Bangkok") << due
                                     << due.addSecs(3600 - 1);
    // 02:30 comes twice in Berlin on that night, first in summer time.
    const QDateTime fallBack(QDate(2024, 10, 27), QTime(0, 30, 0), Qt::UTC);
    // 00:30 UTC is 02:30 summer time (UTC+2); an hour later, 01:30 UTC, it is 02:30 again in
    // winter time, so again is 01:29:59 UTC.
    QTest::newRow("daylight saving ends")
        << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin") << fallBack << fallBack.addSecs(3600 - 1);
}

void TestRemindersRobust::seenNeverAlertsAgain()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, zoneAfter);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, again);
    ZoneSwitch zones;
    ZoneSwitch::to(zone);
    // The reminder is set to due as it reads in the first zone, so it falls exactly at due.
    const QDateTime local = due.toLocalTime();
    // The environment's clock starts one second before due, so nothing is due while the case sets
    // up.
    TestEnv env(true, local.addSecs(-1));
    const QString id = QString::number(addOnce(local.time().toString(QStringLiteral("HH:mm:ss")), local.date(), "x"));
    QStringList alerted;
    // The alert callback only records the ID; no window opens.
    AlamScheduler scheduler([&](const QString& id, const QString&, bool, const QDateTime&) { alerted << id; });
    // The fixed clock gets the moment in the current process zone, so changing TZ between ticks
    // changes the wall time the scheduler sees.
    const auto tickAt = [&](const QDateTime& moment) {
        Clock::setFixed(moment.toLocalTime());
        scheduler.Tick();
    };
    // One tick before due and one at due: the reminder alerts exactly once.
    tickAt(due.addSecs(-1));
    tickAt(due);
    QCOMPARE(alerted, QStringList{id});
    AlamStore.SetAlamSeen(id);
    // A tick a minute later, after it is marked seen, moves the scheduler past the due moment.
    tickAt(due.addSecs(60));

    // The same wall-clock second once more: seen, it stays quiet.
    ZoneSwitch::to(zoneAfter);
    // Checks the row's data: one second after again, the wall clock shows the reminder's time once
    // more in the new zone.
    QCOMPARE(again.addSecs(1).toLocalTime().time(), local.time());
    // Three ticks around that second; the seen flag must keep every one of them quiet.
    tickAt(again);
    tickAt(again.addSecs(1));
    tickAt(again.addSecs(2));
    QCOMPARE(alerted, QStringList{id});

    // Changed, it is unseen and alerts again.
    AlamStore.LoadAlam(id);
    AlamStore.UpdateAlam(id);
    tickAt(again);
    tickAt(again.addSecs(1));
    QCOMPARE(alerted, (QStringList{id, id}));
}

void TestRemindersRobust::noTwinWhileAnAlertWaits()
{
    const QDateTime due(kToday, QTime(9, 30, 0));
    TestEnv env(true, due);
    Chime::setPlayer([] {});
    // The clock set back while the alert is still open brings its second round again.
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true, due);
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true, due);
    QCOMPARE(TFormShowAlam::OpenAlerts().size(), 1);
    // The next day's alert of a daily reminder is another one.
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true, due.addDays(1));
    QCOMPARE(TFormShowAlam::OpenAlerts().size(), 2);
    // Once answered, the same moment may alert again.
    TFormShowAlam::OpenAlerts().first()->btnOkSave->click();
    // The 09:30 alert was answered just before, so this call may open again; QTRY waits until the
    // answered one has actually gone.
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("daily"), true, due);
    QTRY_COMPARE(TFormShowAlam::OpenAlerts().size(), 2);
}

void TestRemindersRobust::missedAsksBeforeActingOnAll_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    const QString del = QStringLiteral("没有选中提醒，确定要删除全部错过的提醒吗？");
    const QString save = QStringLiteral("没有选中提醒，确定要将全部错过的提醒标为看过吗？");
    QTest::newRow("删除, No") << "delete" << false << del;
    QTest::newRow("删除, Yes") << "delete" << true << del;
    QTest::newRow("保留, No") << "save" << false << save;
    QTest::newRow("保留, Yes") << "save" << true << save;
}

void TestRemindersRobust::missedAsksBeforeActingOnAll()
{
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    addOnce("08:00:00", kToday, "first");
    addOnce("09:00:00", kToday, "second");
    TFormMain window;
    window.show();
    QPointer<TFormMissedAlam> missed = TFormMissedAlam::Current();
    QVERIFY(missed);
    // With no row selected, the buttons act on every missed reminder, which is why they must ask
    // first.
    QVERIFY(missed->lvMissed->selectedItems().isEmpty());
    // The answer is queued before the click, because the question is asked within the click.
    env.messages.answer(yes);
    (button == QLatin1String("delete") ? missed->btnOkDel : missed->btnOkSave)->click();
    QCOMPARE(env.messages.boxes().size(), 1);
    QCOMPARE(env.messages.boxes().first().kind, Messages::Kind::Confirm);
    QCOMPARE(env.messages.boxes().first().text, question);
    // No leaves both rows listed and both unseen.
    if (!yes) {
        QVERIFY(missed);
        QCOMPARE(missed->lvMissed->topLevelItemCount(), 2);
        QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam where bLook=0")), 2);
        return;
    }
    // Yes closes the window; delete removes both rows, while save marks both seen and keeps them.
    QTRY_VERIFY(missed.isNull());
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam where bLook=0")), 0);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), button == QLatin1String("delete") ? 0 : 2);
}

void TestRemindersRobust::missedOpensWhereTheUserLooks()
{
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    TFormMain window;
    window.show();
    // Waits until the window is on screen, so move and pos work with a real placed window.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Added only after the window is up, so nothing was missed when it was shown; ShowMissed is
    // then called by hand.
    addOnce("09:00:00", kToday, "missed");
    const QRect area = window.screen()->availableGeometry();

    // Over the main window, wherever that stands.
    window.move(area.topLeft() + QPoint(10, 20));
    QTRY_COMPARE(window.pos(), area.topLeft() + QPoint(10, 20));
    window.ShowMissed(QDateTime(), Clock::now());
    QPointer<TFormMissedAlam> missed = TFormMissedAlam::Current();
    QVERIFY(missed);
    QTRY_VERIFY(missed->isVisible());
    // Centres within two pixels, counted as a Manhattan distance, to allow for rounding.
    QVERIFY((missed->geometry().center() - window.frameGeometry().center()).manhattanLength() <= 2);
    delete missed;

    // The main window hidden in the tray: on the screen under the pointer.
    window.hide();
    // With the main window hidden, the pointer decides the screen; it is put just inside this
    // screen's available area.
    QCursor::setPos(area.topLeft() + QPoint(5, 5));
    window.ShowMissed(QDateTime(), Clock::now());
    missed = TFormMissedAlam::Current();
    QVERIFY(missed);
    QTRY_VERIFY(missed->isVisible());
    QVERIFY((missed->geometry().center() - area.center()).manhattanLength() <= 2);
    // The whole dialog must fit within the screen's available area, not only its centre.
    QVERIFY(area.contains(missed->geometry()));
}

void TestRemindersRobust::listFollowsTheDate_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    // Two words separated by a space; for example, "d1 d2" for tomorrow: at 23:59:58 tomorrow is
    // the 16th (d1), and after midnight it is the 17th (d2).
    QTest::addColumn<QString>("shown"); // the text listed before, and after
    // From two seconds before midnight to one second after, so the date changes while the window
    // is open.
    const QDateTime late(kToday, QTime(23, 59, 58));
    const QDateTime midnight(kToday.addDays(1), QTime(0, 0, 1));
    QTest::newRow("today, at midnight") << int(TAlam::Today) << late << midnight << "d0 d1";
    QTest::newRow("tomorrow, at midnight") << int(TAlam::Tomorrow) << late << midnight << "d1 d2";
    QTest::newRow("today, clock set back a day") << int(TAlam::Today) << QDateTime(kToday, QTime(9, 30))
                                                 << QDateTime(kToday.addDays(-1), QTime(9, 30)) << "d0 d-1";
}

void TestRemindersRobust::listFollowsTheDate()
{
    QFETCH(int, filter);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QString, shown);
    TestEnv env(true, from);
    Chime::setPlayer([] {});
    // One reminder at noon on each day from yesterday to the day after tomorrow, named d-1 to d2
    // after the day offset.
    for (int day = -1; day <= 2; ++day) {
        addOnce("12:00:00", kToday.addDays(day), QStringLiteral("d%1").arg(day), true);
    }
    TFormMain window;
    window.show();
    RemindersTab* tab = window.ts3;
    (filter == TAlam::Today ? tab->rbToDay : tab->rbTomorrow)->setChecked(true);
    QCOMPARE(texts(tab->lv1, 2), QStringList{shown.section(QLatin1Char(' '), 0, 0)});
    // A row is made current before the date changes, so the reload has to run with a selection in
    // place.
    tab->lv1->setCurrentItem(tab->lv1->topLevelItem(0));
    Clock::setFixed(to);
    // The list must follow within three seconds with no user action, so the change of clock alone
    // must reload it.
    QTRY_COMPARE_WITH_TIMEOUT(texts(tab->lv1, 2), QStringList{shown.section(QLatin1Char(' '), 1, 1)}, 3000);
    QVERIFY(tab->CurrentFilter() == filter);
}

void TestRemindersRobust::typedDigitsFillTheSection_data()
{
    QTest::addColumn<QString>("picker");
    // The index among the parts of the text split at '-' and ':'; for a date such as 2024-03-15,
    // section 2 is the day.
    QTest::addColumn<int>("section"); // its place in the text, counted from 0
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // The time starts as 14:25:36 and the date as 2024-03-15; two typed digits replace only the
    // chosen section.
    QTest::newRow("hour 09") << "DBTime" << 0 << "09"
                             << "09:25:36";
    QTest::newRow("hour 23") << "DBTime" << 0 << "23"
                             << "23:25:36";
    QTest::newRow("minute 09") << "DBTime" << 1 << "09"
                               << "14:09:36";
    QTest::newRow("second 05") << "DBTime" << 2 << "05"
                               << "14:25:05";
    QTest::newRow("day 09") << "DBDay" << 2 << "09"
                            << "2024-03-09";
    QTest::newRow("month 07") << "DBDay" << 1 << "07"
                              << "2024-07-15";
}

void TestRemindersRobust::typedDigitsFillTheSection()
{
    QFETCH(QString, picker);
    QFETCH(int, section);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TestEnv env(true, QDateTime(kToday, QTime(9, 30, 0)));
    TFormAddAlam dlg;
    dlg.DBTime->setTime(QTime(14, 25, 36));
    dlg.DBDay->setDate(kToday);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The two branches have different types, so DBTime is cast to the common base for the
    // conditional.
    QDateTimeEdit* edit = picker == QLatin1String("DBTime") ? static_cast<QDateTimeEdit*>(dlg.DBTime) : dlg.DBDay;
    auto* line = edit->findChild<QLineEdit*>();
    QVERIFY(line);
    // A click on the section's second character, as a user points at it.
    const QString text = line->text();
    // The start offset is the length of every earlier part plus one for each separator; for
    // example, 14:25:36 with section 1 gives 2 + 1 = 3, and the click goes at 4, inside "25".
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[-:]")));
    int start = 0;
    for (int i = 0; i < section; ++i) {
        start += parts.at(i).size() + 1;
    }
    line->setCursorPosition(start + 1);
    // ImCursorRectangle gives the pixel rectangle of the caret at that position; its centre is
    // where the click lands.
    const QPoint at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    // The cursor is moved back to 0, so the click, not the position set above, must choose the
    // section.
    line->setCursorPosition(0);
    QTest::mouseClick(line, Qt::LeftButton, {}, at);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), expected);
}

void TestRemindersRobust::textBoxesWholeWhenScaled()
{
    TestEnv env;
    TFormAddAlam editor;
    TFormEditAlamContext phrase{QString()};
    ShowAlamAlert(QStringLiteral("1"), QStringLiteral("开会"), false);
    TFormShowAlam* alert = TFormShowAlam::OpenAlerts().last();
    // One text box from each of three windows: the reminder editor's note, the phrase editor's
    // note and the alert's body.
    const QList<QAbstractScrollArea*> boxes{editor.mmoNote, phrase.mmoNote, alert->mmo1};
    for (QWidget* window : QList<QWidget*>{&editor, &phrase, alert}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    for (QAbstractScrollArea* box : boxes) {
        // The box's own edge closes it at the bottom, as at the top, whatever the
        // scale: its text area must not cover that edge.
        // Seen in its window, where its place decides how its edges fall on pixels:
        // from the middle of its text area up and down, the first pixel that is
        // not the text area's must be the box's edge, not the window behind it.
        const QImage image = box->window()->grab().toImage();
        // The device pixel ratio maps logical coordinates to image pixels; at 1.5, a box at y =
        // 100 lies on pixel row 150.
        const qreal scale = image.devicePixelRatio();
        const QRect place(box->mapTo(box->window(), QPoint(0, 0)), box->size());
        QVERIFY(box->window()->rect().contains(place));
        const QColor base = box->viewport()->palette().color(QPalette::Base);
        const QColor behind = box->window()->palette().color(QPalette::Window);
        // A third of the way across the box, away from its corners.
        const int x = qRound((place.left() + place.width() / 3) * scale);
        const int middle = qRound(place.center().y() * scale);
        for (const int step : {-1, 1}) {
            int y = middle;
            // Walks from the middle, up or down, while pixels have the text area's colour; it
            // stops at the first other pixel or at the image's edge.
            while (y > 0 && y < image.height() - 1 && image.pixelColor(x, y) == base) {
                y += step;
            }
            // The edge: within two pixels of the window's, some line of its own.
            bool edge = false;
            // Looks at up to ceil(2 × scale) pixels from there, three at a scale of 1.25; the edge
            // is found as soon as one differs from the window's background.
            for (int out = 0; out < std::ceil(2 * scale) && !edge; ++out) {
                edge = image.pixelColor(x, y + out * step) != behind;
            }
            QVERIFY2(edge,
                     qPrintable(QStringLiteral("%1, %2 edge").arg(box->objectName(), step < 0 ? "top" : "bottom")));
        }
    }
}

QTEST_MAIN(TestRemindersRobust)
#include "tst_reminders_robust.moc"
