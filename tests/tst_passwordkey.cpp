// The key of a file with a login password: Argon2id with the params the file
// carries in its first bytes, files keyed the old way (by the engine's own
// stretching) keyed anew at login, also when that is killed, backups that carry
// their params, and one derivation per run.
#include "Files.h"
#include "ModalPoller.h"
#include "RekeyCycle.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Application.h"
#include "base/Exceptions.h"
#include "frame/CommandLine.h"
#include "frame/TApplication.h"
#include "settings/TFormPass.h"
#include "store/DbConnection.h"
#include "store/FileStart.h"
#include "store/PasswordKdf.h"
#include "store/SearchReader.h"
#include "store/Statement.h"
#include "store/TConfig.h"
#include "store/TDbAccess.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

namespace {

using PasswordKdf::Params;

// Small enough that a test derives it in milliseconds; only a test writes such a file.
constexpr Params kCheap{1, 8};

QByteArray headerOf(const QString& path)
{
    return ReadFileStart(QFile::encodeName(path), PasswordKdf::kHeaderBytes);
}

// Whether the engine itself opens the file with these key bytes, as given.
bool engineOpens(const QString& path, const QByteArray& keyBytes)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_key(db, keyBytes.constData(), static_cast<int>(keyBytes.size()));
    const bool opened = sqlite3_exec(db, "PRAGMA cipher_page_size = 4096; SELECT count(*) FROM sqlite_master", nullptr,
                                     nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return opened;
}

// Argon2id computed here, straight from the library, over the file's first bytes
// and with the params written there: the engine's raw key x'<key><salt>'.
QByteArray argon2Key(const QString& password, const QByteArray& header)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
    const unsigned passes = bytes[4];
    const unsigned memoryMiB = static_cast<unsigned>(bytes[5] << 8 | bytes[6]);
    const QByteArray utf8 = password.toUtf8();
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, utf8.constData(), static_cast<unsigned long long>(utf8.size()), bytes, passes,
                      static_cast<size_t>(memoryMiB) << 20, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    return "x'" + (QByteArray(reinterpret_cast<const char*>(key), sizeof key) + header).toHex().toUpper() + "'";
}

bool opensWith(const QString& path, const QString& password)
{
    DbConnection db;
    db.open(path, DbKey::fromPassword(password));
    return db.keyFits();
}

void storeSettings(bool on, const QString& password)
{
    ConfigStore.bPass = on;
    ConfigStore.PassWord = password;
    ConfigStore.SaveConfig();
}

// The program started afresh on the sandbox's folder: not connected, fixed key.
void restart(TestEnv& env)
{
    env.db = std::make_unique<TDbAccess>();
    DbAccess = env.db.get();
}

// Keys the closed file as the program did before: the password handed to the
// engine, which stretches it itself, with the settings inside calling for it.
void keyTheOldWay(TestEnv& env, const QString& password)
{
    ExecSQL(QStringLiteral("update SysSet set bPass=-1, PassWord='%1'").arg(QString(password).replace("'", "''")));
    env.db.reset();
    DbAccess = nullptr;
    const QString part = env.dbPath() + QStringLiteral(".old");
    writeFile(part, QByteArray());
    DbConnection db;
    db.open(env.dbPath());
    {
        Statement attach(db.handle(), QByteArrayLiteral("ATTACH DATABASE ?1 AS old KEY ?2"));
        attach.bind(1, part);
        const QByteArray utf8 = password.toUtf8();
        attach.bindText(2, utf8.constData(), static_cast<int>(utf8.size()));
        attach.run();
    }
    db.exec(QStringLiteral("PRAGMA old.cipher_page_size = 4096; SELECT sqlcipher_export('old'); DETACH DATABASE old"));
    QVERIFY(db.close());
    QVERIFY(QFile::remove(env.dbPath()));
    QVERIFY(QFile::rename(part, env.dbPath()));
    QVERIFY(!PasswordKdf::ParamsOf(headerOf(env.dbPath())));
    QVERIFY(engineOpens(env.dbPath(), password.toUtf8()));
}

// Keys the file with a password and params of the test's choosing.
void keyWith(const QString& password, const Params& params)
{
    DbAccess->ChangeKey(DbKey::fromPassword(password).stretched(params),
                        QStringLiteral("update SysSet set bPass=-1, PassWord='%1'").arg(password));
    QCOMPARE(PasswordKdf::ParamsOf(headerOf(DbAccess->DatabasePath())), std::optional<Params>(params));
}

void seedData()
{
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("笔记组"));
    addUrl(0, QStringLiteral("a.example"), QStringLiteral("甲"));
}

void checkData(const QString& where)
{
    QVERIFY2(QueryInt(QStringLiteral("select count(*) from NoteType where TypeName='笔记组'")) == 1, qPrintable(where));
    QVERIFY2(QueryInt(QStringLiteral("select count(*) from IE where IEUrl='a.example'")) == 1, qPrintable(where));
}

} // namespace

class TestPasswordKey : public QObject
{
    Q_OBJECT

private slots:
    void keyIsArgon2idWithTheParamsInTheFile();
    void paramsComeFromTheFile_data();
    void paramsComeFromTheFile();
    void oldFormatConvertsAtLogin_data();
    void oldFormatConvertsAtLogin();
    void conversionKilledAtEachStep();
    void backupsRestoreUnderTheirPassword_data();
    void backupsRestoreUnderTheirPassword();
    void derivedOncePerRun();
};

void TestPasswordKey::keyIsArgon2idWithTheParamsInTheFile()
{
    TestEnv env;
    seedData();
    storeSettings(true, QStringLiteral("秘密 pw"));
    const QByteArray header = headerOf(env.dbPath());
    // Today's standard, written where the engine keeps its salt in the clear.
    QCOMPARE(PasswordKdf::ParamsOf(header), std::optional<Params>(PasswordKdf::Standard()));
    QVERIFY(PasswordKdf::Standard().memoryMiB >= 64);
    QCOMPARE(header.left(4), QByteArrayLiteral("VHa2"));
    // The engine's own stretching of the password does not open it; Argon2id of
    // the password over those bytes, computed by the library directly, does.
    QVERIFY(!engineOpens(env.dbPath(), QStringLiteral("秘密 pw").toUtf8()));
    QVERIFY(!engineOpens(env.dbPath(), DbFile::kPassword));
    QVERIFY(engineOpens(env.dbPath(), argon2Key(QStringLiteral("秘密 pw"), header)));
    QVERIFY(!engineOpens(env.dbPath(), argon2Key(QStringLiteral("秘密 PW"), header)));
    // Keyed again with the same password: a salt of its own.
    storeSettings(true, QStringLiteral("other"));
    storeSettings(true, QStringLiteral("秘密 pw"));
    QVERIFY(headerOf(env.dbPath()) != header);
    QVERIFY(engineOpens(env.dbPath(), argon2Key(QStringLiteral("秘密 pw"), headerOf(env.dbPath()))));

    // A backup carries the same bytes: it opens with the password alone.
    const QString backup = env.file(QStringLiteral("b.bat"));
    BackupTo(backup);
    QCOMPARE(headerOf(backup), headerOf(env.dbPath()));
    QVERIFY(opensWith(backup, QStringLiteral("秘密 pw")));
    QVERIFY(!opensWith(backup, QStringLiteral("other")));

    // With the password off, the fixed key again, as ever.
    storeSettings(false, QString());
    QVERIFY(!PasswordKdf::ParamsOf(headerOf(env.dbPath())));
    QVERIFY(engineOpens(env.dbPath(), DbFile::kPassword));
}

void TestPasswordKey::paramsComeFromTheFile_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("memoryMiB");
    QTest::addColumn<QString>("outcome"); // kept, raised (to today's standard) or refused
    const auto standard = PasswordKdf::Standard();
    QTest::newRow("cheap: raised at login") << 1 << 8 << "raised";
    QTest::newRow("more passes, less memory: raised") << int(standard.passes) + 2 << 16 << "raised";
    QTest::newRow("more passes than today: kept") << int(standard.passes) + 1 << int(standard.memoryMiB) << "kept";
    QTest::newRow("far beyond any standard: refused") << 255 << 65535 << "refused";
}

void TestPasswordKey::paramsComeFromTheFile()
{
    QFETCH(int, passes);
    QFETCH(int, memoryMiB);
    QFETCH(QString, outcome);
    TestEnv env;
    seedData();
    const Params params{static_cast<unsigned>(passes), static_cast<unsigned>(memoryMiB)};
    if (outcome == QLatin1String("refused")) {
        // Never derived: only its first bytes ask for that much.
        keyWith(QStringLiteral("pw"), kCheap);
        env.db.reset();
        QFile file(env.dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(4);
        file.write(QByteArray("\xff\xff\xff", 3));
        file.close();
    } else {
        keyWith(QStringLiteral("pw"), params);
        env.db.reset();
    }
    const QByteArray before = readAll(env.dbPath());
    restart(env);
    QVERIFY(!DbAccess->Connect());
    QVERIFY(DbAccess->NeedsPassword());
    // A wrong password is refused and changes nothing.
    QString error;
    if (outcome != QLatin1String("refused")) {
        QCOMPARE(DbAccess->ConnectWith(DbKey::fromPassword(QStringLiteral("PW")), &error),
                 TDbAccess::KeyResult::WrongKey);
        QCOMPARE(readAll(env.dbPath()), before);
    }
    const auto result = DbAccess->ConnectWith(DbKey::fromPassword(QStringLiteral("pw")), &error);
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(result, TDbAccess::KeyResult::Failed);
        QVERIFY2(error.contains(QStringLiteral("65535 MiB")), qPrintable(error));
        QCOMPARE(readAll(env.dbPath()), before);
        return;
    }
    QCOMPARE(result, TDbAccess::KeyResult::Opened);
    QCOMPARE(DbAccess->KeyConversionFailure(), QString());
    checkData(outcome);
    const std::optional<Params> now = PasswordKdf::ParamsOf(headerOf(env.dbPath()));
    QCOMPARE(now, std::optional<Params>(outcome == QLatin1String("kept") ? params : PasswordKdf::Standard()));
    QCOMPARE(readAll(env.dbPath()).left(PasswordKdf::kHeaderBytes) == before.left(PasswordKdf::kHeaderBytes),
             outcome == QLatin1String("kept"));
    QVERIFY(opensWith(env.dbPath(), QStringLiteral("pw")));
}

void TestPasswordKey::oldFormatConvertsAtLogin_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("window") << false;
    QTest::newRow("command line") << true;
}

void TestPasswordKey::oldFormatConvertsAtLogin()
{
    QFETCH(bool, commandLine);
    TestEnv env;
    seedData();
    const QString password = QStringLiteral("旧 pa'ss");
    keyTheOldWay(env, password);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QByteArray before = readAll(env.dbPath());
    restart(env);
    const QString out = env.file(QStringLiteral("out.html"));
    if (commandLine) {
        // A wrong password, then the right one.
        QStringList answers = {QStringLiteral("旧 PA'SS"), password};
        CommandLine::setPasswordReader(
            [&answers](const QString&) { return std::optional<QString>(answers.takeFirst()); });
        QString err;
        const auto run = [&] {
            return CommandLine::Run(
                CommandLine::Parse({QStringLiteral("--export-bookmarks"), out}), [](const QString&) {},
                [&err](const QString& t) { err += t; });
        };
        QCOMPARE(run(), 1);
        QCOMPARE(err, QStringLiteral("密码错误，未执行任何操作。"));
        QCOMPARE(readAll(env.dbPath()), before);
        err.clear();
        QCOMPARE(run(), 0);
        QCOMPARE(err, QString());
        CommandLine::setPasswordReader({});
        QVERIFY(QFileInfo::exists(out));
    } else {
        const QStringList typed = {QStringLiteral("旧 PA'SS"), password};
        ModalPoller login([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormPass*>(d);
            QVERIFY(dlg);
            for (const QString& entry : typed) {
                dlg->edtPass->setText(entry);
                dlg->btnOK->click();
            }
        });
        QVERIFY(TApplication::ConnectDatabase(*DbAccess));
        QVERIFY(login.handled());
        QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("密码输入错误!")});
        checkData(QStringLiteral("after the login"));
    }
    // Keyed anew with today's params; the engine's stretching opens it no more.
    QCOMPARE(PasswordKdf::ParamsOf(headerOf(env.dbPath())), std::optional<Params>(PasswordKdf::Standard()));
    QVERIFY(!engineOpens(env.dbPath(), password.toUtf8()));
    QVERIFY(engineOpens(env.dbPath(), argon2Key(password, headerOf(env.dbPath()))));
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("bookkeep.dat.re*")}), QStringList());
    // It still opens at the next login, with its settings inside, and stays as it is.
    const QByteArray converted = headerOf(env.dbPath());
    restart(env);
    QVERIFY(!DbAccess->Connect());
    QCOMPARE(DbAccess->ConnectWith(DbKey::fromPassword(password)), TDbAccess::KeyResult::Opened);
    QCOMPARE(headerOf(env.dbPath()), converted);
    checkData(QStringLiteral("at the next login"));
    ConfigStore.LoadConfig();
    QVERIFY(ConfigStore.bPass);
    QCOMPARE(ConfigStore.PassWord, password);
}

void TestPasswordKey::conversionKilledAtEachStep()
{
    const QString password = RekeyCycle::at(1).password;
    const QStringList stops = {QStringLiteral("exported"), QStringLiteral("settled"), QStringLiteral("closed"),
                               QStringLiteral("renamed"), QStringLiteral("reopened")};
    for (const QString& stop : stops) {
        TestEnv env;
        seedData();
        keyTheOldWay(env, password);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The login of another process, which keys the file anew and is killed there.
        QProcess churn;
        churn.start(QStringLiteral(VH_CHURN), {QStringLiteral("rekey"), env.folder(), QStringLiteral("1"), stop});
        QVERIFY(churn.waitForFinished(60000));
        QVERIFY2(churn.exitStatus() == QProcess::CrashExit, qPrintable(stop + churn.readAllStandardError()));
        // Before the rename the old file is in place, from the rename on the new one;
        // either opens with the password, whole.
        const bool converted = stops.indexOf(stop) >= stops.indexOf(QStringLiteral("renamed"));
        QCOMPARE(PasswordKdf::ParamsOf(headerOf(env.dbPath())).has_value(), converted);
        QVERIFY2(opensWith(env.dbPath(), password), qPrintable(stop));
        {
            DbConnection db;
            db.open(env.dbPath(), DbKey::fromPassword(password));
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        }
        // The next login finishes the work and clears what the kill left.
        restart(env);
        QVERIFY(!DbAccess->Connect());
        QCOMPARE(DbAccess->ConnectWith(DbKey::fromPassword(password)), TDbAccess::KeyResult::Opened);
        QCOMPARE(PasswordKdf::ParamsOf(headerOf(env.dbPath())), std::optional<Params>(PasswordKdf::Standard()));
        checkData(stop);
        QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("bookkeep.dat.re*")}), QStringList());
    }
}

void TestPasswordKey::backupsRestoreUnderTheirPassword_data()
{
    QTest::addColumn<QString>("backupKind"); // how the backup is keyed
    QTest::addColumn<QStringList>("typed");  // into the backup's password prompt
    QTest::addColumn<bool>("restored");
    QTest::newRow("this file's key") << "same" << QStringList() << true;
    QTest::newRow("other password, own params") << "cheap" << QStringList{"now", "then"} << true;
    QTest::newRow("old format") << "old" << QStringList{"then"} << true;
    QTest::newRow("wrong, then given up") << "cheap" << QStringList{"now"} << false;
}

void TestPasswordKey::backupsRestoreUnderTheirPassword()
{
    QFETCH(QString, backupKind);
    QFETCH(QStringList, typed);
    QFETCH(bool, restored);
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("in the backup"));
    const QString backup = env.file(QStringLiteral("saved.bat"));
    if (backupKind == QLatin1String("old")) {
        keyTheOldWay(env, QStringLiteral("then"));
        QVERIFY(QFile::copy(env.dbPath(), backup));
        restart(env);
        QCOMPARE(DbAccess->ConnectWith(DbKey::fromPassword(QStringLiteral("then"))), TDbAccess::KeyResult::Opened);
    } else if (backupKind == QLatin1String("cheap")) {
        keyWith(QStringLiteral("then"), kCheap);
        BackupTo(backup);
    }
    ConfigStore.LoadConfig();
    storeSettings(true, QStringLiteral("now"));
    if (backupKind == QLatin1String("same")) {
        BackupTo(backup);
    }
    addGroup(QStringLiteral("NoteType"), 2, 0, QStringLiteral("after the backup"));
    const QByteArray header = headerOf(env.dbPath());

    QStringList asked = typed;
    int prompts = 0;
    const auto prompt = [&](const std::function<bool(const DbKey&)>& opens) {
        ++prompts;
        while (!asked.isEmpty()) {
            if (opens(DbKey::fromPassword(asked.takeFirst()))) {
                return true;
            }
        }
        return false;
    };
    bool aborted = false;
    try {
        DbAccess->RestoreFrom(backup, prompt, ConfigStore.StoredStatement());
    } catch (const EAbort&) {
        aborted = true;
    }
    QCOMPARE(aborted, !restored);
    QCOMPARE(prompts, typed.isEmpty() ? 0 : 1);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from NoteType")), restored ? 1 : 2);
    // Restored under the key in force: its bytes, the password the user knows.
    QCOMPARE(headerOf(env.dbPath()), header);
    QVERIFY(opensWith(env.dbPath(), QStringLiteral("now")));
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("bookkeep.dat.re*")}), QStringList());
}

void TestPasswordKey::derivedOncePerRun()
{
    TestEnv env;
    seedData();
    storeSettings(true, QStringLiteral("pw"));
    const QString backup = env.file(QStringLiteral("b.bat"));
    env.db.reset();

    restart(env);
    const int before = PasswordKdf::DerivationCount();
    QVERIFY(!DbAccess->Connect());
    QCOMPARE(DbAccess->ConnectWith(DbKey::fromPassword(QStringLiteral("pw"))), TDbAccess::KeyResult::Opened);
    QCOMPARE(PasswordKdf::DerivationCount(), before + 1);
    // The search's connection, the write-back's, a backup and its restore, a
    // reopen: all keyed with what the login derived.
    QObject receiver;
    int found = -1;
    SearchReader reader(
        &receiver, [] { return DbAccess->ReaderOpener(); },
        [&](const SearchAll::Results& results) { found = results.error.isEmpty() ? 1 : 0; });
    reader.request(QStringLiteral("a.example"));
    QTRY_VERIFY(found >= 0);
    QCOMPARE(found, 1);
    // A commit, then a pause: the write-back thread opens its connection.
    addGroup(QStringLiteral("NoteType"), 2, 0, QStringLiteral("more"));
    QTRY_VERIFY_WITH_TIMEOUT(DbAccess->Checkpointer().connected(), 10000);
    BackupTo(backup);
    reader.release();
    DbAccess->RestoreFrom(backup);
    checkData(QStringLiteral("restored"));
    QCOMPARE(PasswordKdf::DerivationCount(), before + 1);

    // So does the command line: one password, one derivation.
    env.db.reset();
    restart(env);
    CommandLine::setPasswordReader([](const QString&) { return std::optional<QString>(QStringLiteral("pw")); });
    const int beforeCommand = PasswordKdf::DerivationCount();
    QCOMPARE(CommandLine::Run(
                 CommandLine::Parse({QStringLiteral("--export-bookmarks"), env.file(QStringLiteral("out.html"))}),
                 [](const QString&) {}, [](const QString&) {}),
             0);
    CommandLine::setPasswordReader({});
    QCOMPARE(PasswordKdf::DerivationCount(), beforeCommand + 1);
}

QTEST_MAIN(TestPasswordKey)
#include "tst_passwordkey.moc"
