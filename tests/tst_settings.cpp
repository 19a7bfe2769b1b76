// Login settings: the settings row, the password dialog, the settings dialog's
// rules, and the login at start.
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Application.h"
#include "frame/TFormMain.h"
#include "groups/TZentTree.h"
#include "reminders/Chime.h"
#include "reminders/TFormShowAlam.h"
#include "settings/TFormConfig.h"
#include "settings/TFormPass.h"
#include "store/DbConnection.h"
#include "store/TAlam.h"
#include "store/TConfig.h"
#include "store/TDbAccess.h"
#include "urls/UrlsTab.h"
#include "widgets/ResultSetModel.h"
#include "widgets/TZentDBGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Puts both login settings into the shared ConfigStore and saves them, so a test starts from a
// known stored state. The values also stay in ConfigStore's fields afterwards.
void storeSettings(bool on, const QString& password)
{
    ConfigStore.bPass = on;
    ConfigStore.PassWord = password;
    ConfigStore.SaveConfig();
}

// Reloads ConfigStore before reading, so the result shows what was saved rather than what is only
// in memory. The format is flag:password, e.g. on with "pw" gives "1:pw" and off with nothing
// gives "0:".
QString stored()
{
    ConfigStore.LoadConfig();
    return QStringLiteral("%1:%2").arg(ConfigStore.bPass ? 1 : 0).arg(ConfigStore.PassWord);
}

} // namespace

// A Qt Test class: each private slot is one test. A slot ending in _data supplies the rows that
// the slot of the same name runs, once per row.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void storeRoundTrip();
    void failedSaveKeepsPreviousValues();
    void passwordDialog_data();
    void passwordDialog();
    void settingsDialog_data();
    void settingsDialog();
    void untickedBoxesStayEnabledAndTickingFills();
    void loginAtStart_data();
    void loginAtStart();
    void newKeyKeepsTheGridAsItWas();
};

void TestSettings::storeRoundTrip()
{
    TestEnv env;
    // A fresh environment starts with the login off and no password.
    QCOMPARE(stored(), QStringLiteral("0:"));
    // Stored exactly as typed, quotes and blanks included, and there for a
    // program started afresh.
    storeSettings(true, QStringLiteral(" Pa'ss 密码 "));
    QCOMPARE(stored(), QStringLiteral("1: Pa'ss 密码 "));
    // Connecting again acts as a restart of the program; the values read back must be unchanged.
    QVERIFY(DbAccess->Connect());
    QCOMPARE(stored(), QStringLiteral("1: Pa'ss 密码 "));
    storeSettings(false, QString());
    QCOMPARE(stored(), QStringLiteral("0:"));
    // A NULL password in the table reads back as empty, not as an error.
    ExecSQL(QStringLiteral("update SysSet set PassWord=NULL"));
    QCOMPARE(stored(), QStringLiteral("0:"));
}

// Renaming the table makes the next save fail. SaveConfig must throw and also put the in-memory
// fields back to the last saved values ("old", on), not keep the unsaved ones.
void TestSettings::failedSaveKeepsPreviousValues()
{
    TestEnv env;
    storeSettings(true, QStringLiteral("old"));
    ExecSQL(QStringLiteral("alter table SysSet rename to Gone"));
    ConfigStore.bPass = false;
    ConfigStore.PassWord = QStringLiteral("new");
    QVERIFY_THROWS_EXCEPTION(std::exception, ConfigStore.SaveConfig());
    QVERIFY(ConfigStore.bPass);
    QCOMPARE(ConfigStore.PassWord, QStringLiteral("old"));
}

// The match is exact: letter case and a trailing blank both count, and empty input never matches
// the stored "Secret 1".
void TestSettings::passwordDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exact") << "Secret 1" << true;
    QTest::newRow("other case") << "secret 1" << false;
    QTest::newRow("trailing blank") << "Secret 1 " << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettings::passwordDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestEnv env;
    // Acts on the dialog that AskPassword opens modally: it checks the caption and the masked
    // field, types, and presses OK.
    ModalPoller poller([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormPass*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("标题"));
        QCOMPARE(dlg->edtPass->echoMode(), QLineEdit::Password);
        dlg->edtPass->setText(typed);
        dlg->btnOK->click();
        // A wrong password leaves the dialog open. Escape then closes it, which AskPassword
        // reports as mrCancel.
        if (dlg->isVisible()) {
            QCOMPARE(dlg->edtPass->text(), typed); // left as typed for another try
            QTest::keyClick(dlg, Qt::Key_Escape);
        }
    });
    QCOMPARE(AskPassword(QStringLiteral("Secret 1"), QStringLiteral("标题")), accepted ? int(mrOk) : int(mrCancel));
    // Each refused attempt shows exactly one error box; an accepted one shows none.
    QCOMPARE(env.messages.texts(), accepted ? QStringList() : QStringList{QStringLiteral("密码输入错误!")});
}

void TestSettings::settingsDialog_data()
{
    QTest::addColumn<bool>("storedOn");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("rePass");
    QTest::addColumn<QString>("oldTyped"); // typed into the old-password dialog; "-" cancels it
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("askedCaption");
    QTest::addColumn<QString>("result");
    // With no password stored, a new one is saved as typed, leading blank kept, and no
    // old-password dialog opens (caption stays empty).
    QTest::newRow("first password asks nothing") << false << "" << true << " lead"
                                                 << " lead"
                                                 << "" << QStringList() << ""
                                                 << "1: lead";
    // A password of blanks only is refused and nothing is saved, although both fields agree.
    QTest::newRow("blanks only refused") << false << "" << true << "   "
                                         << "   "
                                         << "" << QStringList{"密码不能为空!"} << ""
                                         << "0:";
    QTest::newRow("mismatch refused") << false << "" << true << "a"
                                      << "b"
                                      << "" << QStringList{"两次输入的密码不一样,请重新输入!"} << ""
                                      << "0:";
    // Saving the stored password unchanged asks nothing.
    QTest::newRow("unchanged asks nothing") << true << "old" << true << "old"
                                            << "old"
                                            << "" << QStringList() << ""
                                            << "1:old";
    // A different password first asks for the old one; if that is right, the new one is saved.
    QTest::newRow("change asks old") << true << "old" << true << "new"
                                     << "new"
                                     << "old" << QStringList() << "请先输入旧密码"
                                     << "1:new";
    // Cancelling the old-password dialog aborts the save without any message.
    QTest::newRow("change cancelled saves nothing") << true << "old" << true << "new"
                                                    << "new"
                                                    << "-" << QStringList() << "请先输入旧密码"
                                                    << "1:old";
    // The old password is checked case by case, so "OLD" is refused and the stored "old" stays.
    QTest::newRow("change with wrong old") << true << "old" << true << "new"
                                           << "new"
                                           << "OLD" << QStringList{"密码输入错误!"} << "请先输入旧密码"
                                           << "1:old";
    // Turning the login off asks the stored password under its own caption, then saves the flag
    // off with the password emptied.
    QTest::newRow("untick asks password") << true << "old" << false << ""
                                          << ""
                                          << "old" << QStringList() << "请先输入密码才可以取消登录密码"
                                          << "0:";
    // With the flag on but no password stored, turning it off asks nothing.
    QTest::newRow("untick with none stored") << true << "" << false << ""
                                             << ""
                                             << "" << QStringList() << ""
                                             << "0:";
}

// Two pollers are nested: the outer one drives the settings dialog, and the inner one catches the
// password dialog that OK may open from within it.
void TestSettings::settingsDialog()
{
    QFETCH(bool, storedOn);
    QFETCH(QString, storedPassword);
    QFETCH(bool, tick);
    QFETCH(QString, pass);
    QFETCH(QString, rePass);
    QFETCH(QString, oldTyped);
    QFETCH(QStringList, boxes);
    QFETCH(QString, askedCaption);
    QFETCH(QString, result);
    TestEnv env;
    storeSettings(storedOn, storedPassword);
    QString caption;
    ModalPoller settings([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormConfig*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("软件设置"));
        QCOMPARE(dlg->chkPass->isChecked(), storedOn);
        QCOMPARE(dlg->edtPass->text(), storedPassword);
        // A click toggles the box, so it is clicked only when the loaded state differs from the
        // wanted one.
        if (dlg->chkPass->isChecked() != tick) {
            dlg->chkPass->click();
        }
        // The fields are filled only when the row ticks the box; otherwise they keep what the
        // dialog loaded.
        if (tick) {
            dlg->edtPass->setText(pass);
            dlg->edtRePass->setText(rePass);
        }
        // Made before OK is clicked, so it is already waiting when the nested dialog opens.
        // caption stays empty when no question is asked.
        ModalPoller old([&](QDialog* p) {
            caption = p->windowTitle();
            auto* pd = qobject_cast<TFormPass*>(p);
            if (oldTyped != QLatin1String("-")) {
                pd->edtPass->setText(oldTyped);
                pd->btnOK->click();
            }
            // A wrong or skipped entry leaves the dialog open; Cancel closes it so the nested
            // modal loop ends.
            if (pd->isVisible()) {
                pd->btnCancel->click();
            }
        });
        dlg->btnOK->click();
        // A refused save keeps the settings dialog open. Cancel ends it so ShowConfigDlg can
        // return.
        if (dlg->isVisible()) {
            dlg->btnCancel->click();
        }
    });
    ShowConfigDlg();
    // Proves the dialog actually appeared, so the checks inside it really ran.
    QVERIFY(settings.handled());
    QCOMPARE(env.messages.texts(), boxes);
    QCOMPARE(caption, askedCaption);
    QCOMPARE(stored(), result);
}

// With the login off, both password fields still accept input. What is typed there is saved even
// though the flag stays off ("0:kept").
void TestSettings::untickedBoxesStayEnabledAndTickingFills()
{
    TestEnv env;
    storeSettings(false, QString());
    TFormConfig dlg;
    QVERIFY(dlg.edtPass->isEnabled() && dlg.edtRePass->isEnabled());
    dlg.edtPass->setText(QStringLiteral("kept"));
    dlg.btnOK->click();
    QCOMPARE(stored(), QStringLiteral("0:kept"));
    TFormConfig again;
    // Ticking the box fills both fields from the stored password. Unticking it again disables the
    // fields and clears them.
    again.chkPass->click();
    QCOMPARE(again.edtPass->text(), QStringLiteral("kept"));
    QCOMPARE(again.edtRePass->text(), QStringLiteral("kept"));
    again.chkPass->click();
    QVERIFY(!again.edtPass->isEnabled());
    QVERIFY(again.edtPass->text().isEmpty());
}

// In "wrong then cancel", the refused password keeps the dialog open and the callback then cancels
// it.
void TestSettings::loginAtStart_data()
{
    QTest::addColumn<QString>("typed"); // "-" cancels
    QTest::addColumn<bool>("runs");
    QTest::newRow("right password") << "pw" << true;
    QTest::newRow("cancel ends") << "-" << false;
    QTest::newRow("wrong then cancel") << "PW" << false;
}

void TestSettings::loginAtStart()
{
    QFETCH(QString, typed);
    QFETCH(bool, runs);
    TestEnv env;
    // A file from before the password became the key: the stored password is asked.
    ExecSQL(QStringLiteral("update SysSet set bPass=-1, PassWord='pw'"));
    // Due now: the scheduler must alert while the login waits.
    AlamStore.AlamTime = QTime(9, 30, 0);
    // ReDay with 09:30 is taken as due at once, since the test clock reads 09:30 as the log tests
    // in this suite show.
    AlamStore.ReDay = true;
    AlamStore.ReMark = QStringLiteral("during login");
    AlamStore.InsertAlam();
    // One group, so the tree's child count shows whether the data were loaded after the login.
    ExecSQL(QStringLiteral("insert into IEType values (1,0,'group')"));
    // A no-op player keeps alerts silent. The empty player set at the end resets it for later
    // rows.
    Chime::setPlayer([] {});
    bool ticked = false;
    QString caption;
    ModalPoller login([&](QDialog* d) {
        caption = d->windowTitle();
        auto* dlg = qobject_cast<TFormPass*>(d);
        // Waits inside the still-open login dialog until an alert window exists. This proves the
        // alert timer runs while the login is modal.
        ticked = QTest::qWaitFor([] { return !TFormShowAlam::OpenAlerts().isEmpty(); });
        if (typed != QLatin1String("-")) {
            dlg->edtPass->setText(typed);
            dlg->btnOK->click();
        }
        if (dlg->isVisible()) {
            dlg->btnCancel->click();
        }
    });
    TFormMain window;
    window.show();
    QVERIFY(login.handled());
    QVERIFY(ticked);
    QCOMPARE(caption, QStringLiteral("先输入密码登录软件"));
    // A refused login asks the program to end and leaves the window hidden.
    QCOMPARE(TerminateRequested(), !runs);
    QCOMPARE(window.isVisible(), runs);
    // A refused login loads nothing more.
    QCOMPARE(window.IETypeTree->Root()->childCount(), runs ? 1 : 0);
    QCOMPARE(window.ts1->GridRows != nullptr, runs);
    // After the login the password is the file's key.
    QCOMPARE(!DbAccess->Key().isFixed(), runs);
    if (runs) {
        DbConnection db;
        // Opening the file with a key made from "pw" must fit, which shows the file was re-keyed
        // with the login password.
        db.open(DbAccess->DatabasePath(), DbKey::fromPassword(QStringLiteral("pw")));
        QVERIFY(db.keyFits());
    }
    // No close question on the way out.
    QVERIFY(!env.messages.texts().contains(QStringLiteral("确定要退出程序吗？")));
    // Closes the alert windows so they do not carry over into the next row.
    TFormShowAlam::CloseAll();
    Chime::setPlayer({});
}

void TestSettings::newKeyKeepsTheGridAsItWas()
{
    TestEnv env;
    // The long address makes column 1 wide enough to need fitting, so a reset width would show.
    addUrl(0, QStringLiteral("https://a.example/a-rather-long-address-that-needs-its-width"), QStringLiteral("甲"));
    const qint64 second = addUrl(0, QStringLiteral("https://b.example/"), QStringLiteral("乙"));
    TFormMain w;
    w.show();
    UrlsTab* tab = w.ts1;
    // The row is chosen by its ID, so the final check can find the same record again after
    // reloading.
    tab->DBGrid1->selectRow(tab->GridRows->findRow(QStringLiteral("ID"), QString::number(second)));
    const int widthBefore = tab->DBGrid1->columnWidth(1);
    QVERIFY(tab->DBGrid1->isColumnHidden(0));

    // The password turned on through the settings menu: the whole file keyed anew.
    ModalPoller settings([](QDialog* d) {
        auto* dlg = qobject_cast<TFormConfig*>(d);
        dlg->chkPass->click();
        dlg->edtPass->setText(QStringLiteral("pw"));
        dlg->edtRePass->setText(QStringLiteral("pw"));
        dlg->btnOK->click();
        if (dlg->isVisible()) {
            dlg->btnCancel->click();
        }
    });
    // N15 opens the settings dialog that the poller above fills in.
    w.N15->trigger();
    QVERIFY(settings.handled());
    // A key unlike the default DbKey shows the file was keyed anew.
    QVERIFY(!(DbAccess->Key() == DbKey()));
    // The ID column stays hidden, the columns fitted, the row where it was.
    QVERIFY(tab->DBGrid1->isColumnHidden(0));
    QCOMPARE(tab->DBGrid1->columnWidth(1), widthBefore);
    const int row = tab->DBGrid1->currentIndex().row();
    QVERIFY(row >= 0);
    // Compared by ID, not by index, so it proves the same record is current after the reload.
    QCOMPARE(tab->GridRows->text(row, QStringLiteral("ID")), QString::number(second));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
