// What a file must be for the program to take it: exactly its own schema at a
// restore and at the start, every page whole (checked once the window is ready),
// a regular file of bounded size as a restore's source; and the engine's failures
// told in Chinese, a full disk while typing once, not at every keystroke.
#include "Files.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/FileDialogs.h"
#include "desktop/BackupRestore.h"
#include "frame/TApplication.h"
#include "frame/TFormMain.h"
#include "groups/TZentTree.h"
#include "notes/NotesTab.h"
#include "notes/UnsavedNotes.h"
#include "store/DbConnection.h"
#include "store/RestoreSource.h"
#include "store/TDbAccess.h"
#include "store/TNote.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QtTest>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs statements in a database file of ours, keyed with the fixed key.
void craft(const QString& path, const QString& sql)
{
    DbConnection db;
    db.open(path);
    db.exec(sql);
    QVERIFY(db.close());
}

qint64 count(const QString& table)
{
    return QueryInt(QStringLiteral("select count(*) from %1").arg(table));
}

bool hasLatin(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// The files a restore leaves beside the database only while it runs.
bool restoreLeftovers(const TestEnv& env)
{
    return QFile::exists(env.dbPath() + QStringLiteral(".restore-in")) ||
           QFile::exists(env.dbPath() + QStringLiteral(".restore"));
}

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    void restoreRefusesForeignSchema_data();
    void restoreRefusesForeignSchema();
    void startRefusesForeignSchema_data();
    void startRefusesForeignSchema();
    void ownSchemaOpens();
    void damagedPageIsToldAfterStart_data();
    void damagedPageIsToldAfterStart();
    void damagedFileIsRestoredFromABackup();
    void restoreReadsOnlyRegularFiles_data();
    void restoreReadsOnlyRegularFiles();
    void restoreLimitCountsWhatIsRead_data();
    void restoreLimitCountsWhatIsRead();
    void engineFailuresAreToldInChinese_data();
    void engineFailuresAreToldInChinese();
    void lockedDatabaseIsToldInChinese();
    void unreadableDatabaseIsToldSo();
    void fullDiskWhileTypingIsToldOnce();
    void closeWarnsOfTypingNotStored();

private:
    // Every way a file can differ; a restore, slower to run, takes the main ones.
    static void foreignSchemas(bool all);
};

void TestRestore::foreignSchemas(bool all)
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason");
    struct Row
    {
        const char* name;
        bool main;
        const char* sql;
        const char* reason;
    };
    const Row rows[] = {
        {"trigger that deletes", true,
         "CREATE TRIGGER wipe AFTER UPDATE ON NoteBook BEGIN DELETE FROM IE; DELETE FROM Alam; END", "触发器 wipe"},
        {"NoteBook without ReMark", true,
         "DROP TABLE NoteBook; CREATE TABLE NoteBook (TypeID INTEGER NOT NULL); "
         "CREATE UNIQUE INDEX NoteBook_TypeID ON NoteBook(TypeID)",
         "NoteBook 表缺少 ReMark 列"},
        {"column of another type", false,
         "DROP TABLE NoteBook; CREATE TABLE NoteBook (TypeID TEXT NOT NULL, ReMark TEXT); "
         "CREATE UNIQUE INDEX NoteBook_TypeID ON NoteBook(TypeID)",
         "NoteBook 表的 TypeID 列"},
        {"constraint added", false,
         "DROP TABLE SysSet; CREATE TABLE SysSet (bPass BOOLEAN NOT NULL DEFAULT 0, PassWord TEXT CHECK (0))",
         "SysSet 表的定义与本程序的不同"},
        {"extra index", true, "CREATE INDEX IE_Name ON IE(IEName)", "索引 IE_Name"},
        {"extra view", true, "CREATE VIEW everything AS SELECT * FROM IE", "视图 everything"},
        {"missing trigger", false, "DROP TRIGGER Alam_dates_insert", "缺少触发器 Alam_dates_insert"},
        {"missing index", false, "DROP INDEX IE_TypeID", "缺少索引 IE_TypeID"},
        {"newer version", true, "PRAGMA user_version = 3", "更新版本"},
        {"newer table", false, "CREATE TABLE SyncState (Tag TEXT)", "更新版本"},
        {"newer column", false, "ALTER TABLE IE ADD COLUMN Tags TEXT", "更新版本"},
        {"newer version with a trigger", false,
         "PRAGMA user_version = 3; CREATE TRIGGER t AFTER INSERT ON IE BEGIN SELECT 1; END", "更新版本"},
    };
    for (const Row& row : rows) {
        if (all || row.main) {
            QTest::newRow(row.name) << QString::fromUtf8(row.sql) << QString::fromUtf8(row.reason);
        }
    }
}

void TestRestore::restoreRefusesForeignSchema_data()
{
    foreignSchemas(false);
}

void TestRestore::restoreRefusesForeignSchema()
{
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    TestEnv env;
    addUrl(0, QStringLiteral("http://example.org/"), QStringLiteral("kept"));
    addOnce(QStringLiteral("10:00:00"), QDate(2024, 3, 16), QStringLiteral("kept"));
    ExecSQL(QStringLiteral("insert into NoteBook(TypeID, ReMark) values (0, 'note')"));
    const QString source = env.file(QStringLiteral("hostile.bat"));
    BackupTo(source);
    craft(source, sql);
    DbAccess->WriteBack();
    const QByteArray before = readAll(env.dbPath());

    Guarded([&] { RestoreFrom(source); });
    QCOMPARE(env.messages.boxes().size(), 1);
    const QString text = env.messages.boxes().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("数据库恢复失败！\r\n详细信息：")), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(!restoreLeftovers(env));
    // The live file is as it was, and a change to a note deletes nothing.
    DbAccess->WriteBack();
    QCOMPARE(readAll(env.dbPath()), before);
    ExecSQL(QStringLiteral("update NoteBook set ReMark = 'typed' where TypeID = 0"));
    QCOMPARE(count(QStringLiteral("IE")), 1);
    QCOMPARE(count(QStringLiteral("Alam")), 1);
}

void TestRestore::startRefusesForeignSchema_data()
{
    foreignSchemas(true);
}

void TestRestore::startRefusesForeignSchema()
{
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    TestEnv env(false);
    craft(env.dbPath(), sql);
    const QByteArray before = readAll(env.dbPath());
    QString error;
    QVERIFY(!DbAccess->Connect(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!DbAccess->NeedsPassword());
    QVERIFY(!DbAccess->Connected());
    // Not opened: nothing was added to it either.
    QCOMPARE(readAll(env.dbPath()), before);
    QVERIFY(!TApplication::ConnectDatabase(*DbAccess));
    QCOMPARE(env.messages.boxes().size(), 1);
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库连接失败！\r\n详细信息：")));
}

void TestRestore::ownSchemaOpens()
{
    // A file as made, before the program first added its tables; then with them,
    // and with the engine's statistics, which only guide its plans.
    TestEnv env(false);
    QVERIFY(DbAccess->Connect());
    ExecSQL(QStringLiteral("ANALYZE"));
    const QString source = env.file(QStringLiteral("own.bat"));
    BackupTo(source);
    Guarded([&] { RestoreFrom(source); });
    QVERIFY2(env.messages.boxes().isEmpty(), qPrintable(env.messages.texts().join(QLatin1Char('\n'))));
    TDbAccess again;
    QString error;
    QVERIFY2(again.Connect(&error), qPrintable(error));
}

void TestRestore::damagedPageIsToldAfterStart_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("whole file") << false;
    QTest::newRow("damaged page") << true;
}

void TestRestore::damagedPageIsToldAfterStart()
{
    QFETCH(bool, damaged);
    TestEnv env(false);
    {
        DbConnection db;
        db.open(env.dbPath());
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                               "INSERT INTO NoteType SELECT i, 0, printf('%.100c', 'g') FROM n"));
        QVERIFY(db.close());
    }
    if (damaged) {
        // An earlier restore's safety copy, which the box then names.
        QVERIFY(QFile::copy(env.dbPath(), env.file(QStringLiteral("tmpData.bat"))));
        // Bytes of the last page, where the rows just written lie, overwritten.
        QFile file(env.dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() - DbFile::kCipherPageSize + 200));
        file.write(QByteArray(64, '\x55'));
    }
    // The file opens: its first page, all the start reads, is whole.
    QString error;
    QVERIFY2(DbAccess->Connect(&error), qPrintable(error));
    TApplication::CheckDatabasePages(*DbAccess);
    if (!damaged) {
        bool done = false;
        QString found = QStringLiteral("not called");
        DbAccess->CheckPages([&](const QString& damage) {
            done = true;
            found = damage;
        });
        QTRY_VERIFY(done);
        QCOMPARE(found, QString());
        QVERIFY(env.messages.boxes().isEmpty());
        return;
    }
    QTRY_COMPARE(env.messages.boxes().size(), 1);
    const QString text = env.messages.boxes().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("数据库文件已损坏")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("数据恢复")));
    QVERIFY(text.contains(QDir::toNativeSeparators(env.file(QStringLiteral("tmpData.bat")))));
    // Its first finding, not the engine's heading of it.
    QVERIFY(text.contains(QStringLiteral("\r\n详细信息：")) && !text.contains(QStringLiteral("***")));
    QVERIFY(env.logText(QDate(2024, 3, 15)).contains(QStringLiteral("数据库文件已损坏")));
}

void TestRestore::damagedFileIsRestoredFromABackup()
{
    TestEnv env(false);
    {
        DbConnection db;
        db.open(env.dbPath());
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                               "INSERT INTO NoteType SELECT i, 0, printf('%.100c', 'g') FROM n"));
        QVERIFY(db.close());
    }
    const QString backup = env.file(QStringLiteral("good.bat"));
    QVERIFY(QFile::copy(env.dbPath(), backup));
    {
        QFile file(env.dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() - DbFile::kCipherPageSize + 200));
        file.write(QByteArray(64, '\x55'));
    }
    const QByteArray damaged = readAll(env.dbPath());
    QString error;
    QVERIFY2(DbAccess->Connect(&error), qPrintable(error));

    // The engine cannot copy the damaged file: it is kept byte for byte as the
    // safety copy, and the restore goes on.
    env.messages.answer(true);
    FileDialogs::setNextFileName(backup);
    bool restored = false;
    Guarded([&] { restored = RestoreCommand(nullptr, {}); });
    QVERIFY2(restored, qPrintable(env.messages.texts().join(QLatin1Char('|'))));
    QCOMPARE(env.messages.boxes().size(), 1); // the question alone
    QCOMPARE(readAll(env.file(QStringLiteral("tmpData.bat"))), damaged);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from NoteType")), 400);
}

void TestRestore::restoreReadsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "管道（FIFO）";
    QTest::newRow("/dev/zero") << "zero"
                               << "设备";
    QTest::newRow("folder") << "folder"
                            << "文件夹";
    QTest::newRow("missing") << "missing"
                             << "文件不存在";
}

void TestRestore::restoreReadsOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("precious"));
    QString source = env.file(QStringLiteral("source.bat"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        source = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(source));
    }
    // Should the reading wait for a writer after all, one comes after a while and
    // ends the FIFO at once, so that the case fails instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool over = false;
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(10), [&] { return over; }) && kind == QLatin1String("fifo")) {
            const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    const auto stopWriter = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        finished.notify_all();
        writer.join();
    });

    // Through the menu's command: refused before the safety copy is taken.
    env.messages.answer(true);
    FileDialogs::setNextFileName(source);
    Guarded([&] { RestoreCommand(nullptr, {}); });
    QCOMPARE(env.messages.boxes().size(), 2); // the question, then the refusal
    QString text = env.messages.boxes().last().text;
    QVERIFY2(text.startsWith(QStringLiteral("数据库恢复失败！\r\n详细信息：")) && text.contains(reason),
             qPrintable(text));
    QVERIFY(!QFile::exists(env.file(QStringLiteral("tmpData.bat"))));
    // The store's own copy refuses it as well.
    env.messages.clear();
    Guarded([&] { RestoreFrom(source); });
    QCOMPARE(env.messages.boxes().size(), 1);
    text = env.messages.boxes().first().text;
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(!restoreLeftovers(env));
    QCOMPARE(count(QStringLiteral("NoteType")), 1);
}

void TestRestore::restoreLimitCountsWhatIsRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("planted"); // a link put where the copy goes
    QTest::addColumn<QString>("reason");
    // Its size says 0, its reading gives far more.
    QTest::newRow("grows while read") << "/proc/self/smaps" << qint64(4096) << false << false << "上限";
    QTest::newRow("larger than the limit") << "big" << qint64(4096) << false << false << "上限";
    QTest::newRow("within the limit") << "big" << qint64(8192) << true << false << "";
    QTest::newRow("link in the copy's place") << "big" << qint64(8192) << false << true << "链接";
}

void TestRestore::restoreLimitCountsWhatIsRead()
{
    QFETCH(QString, source);
    QFETCH(qint64, limit);
    QFETCH(bool, copied);
    QFETCH(bool, planted);
    QFETCH(QString, reason);
    TestEnv env(false);
    if (source == QLatin1String("big")) {
        source = env.file(QStringLiteral("big.bat"));
        writeFile(source, QByteArray(5000, 'b'));
    }
    const QString destination = env.file(QStringLiteral("copy"));
    const QString target = env.file(QStringLiteral("elsewhere"));
    if (planted) {
        writeFile(target, "someone else's");
        QVERIFY(QFile::link(target, destination));
    }
    QString error;
    QCOMPARE(RestoreSource::Copy(source, destination, &error, limit), copied);
    QCOMPARE(QFile::exists(destination), copied || planted);
    if (planted) {
        QCOMPARE(readAll(target), QByteArray("someone else's"));
    }
    if (copied) {
        QCOMPARE(readAll(destination), readAll(source));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(destination).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    } else {
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
}

void TestRestore::engineFailuresAreToldInChinese_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("says");
    QTest::newRow("locked") << "database is locked"
                            << "占用";
    QTest::newRow("not a database") << "file is encrypted or is not a database"
                                    << "不是本程序的数据库";
    QTest::newRow("cannot open") << "unable to open database file"
                                 << "无法打开数据库文件";
    QTest::newRow("full") << "database or disk is full"
                          << "磁盘已满";
    QTest::newRow("malformed") << "database disk image is malformed"
                               << "数据恢复";
}

void TestRestore::engineFailuresAreToldInChinese()
{
    QFETCH(QString, engine);
    QFETCH(QString, says);
    TestEnv env;
    // As a store raises it, with its statement; and as the engine's text alone.
    Guarded([&] { throw EDBException(engine, QStringLiteral("数据库操作失败！"), QStringLiteral("update IE")); });
    Guarded([&] { throw EAppError(engine); });
    QCOMPARE(env.messages.boxes().size(), 2);
    for (const auto& box : env.messages.boxes()) {
        const QStringList lines = box.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 2);
        // Only the name of the safety copy may be Latin there.
        QVERIFY2(!hasLatin(QString(lines[0]).remove(QStringLiteral("tmpData.bat"))) && lines[0].contains(says),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("详细信息：") + engine);
    }
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库操作失败！")));
}

void TestRestore::lockedDatabaseIsToldInChinese()
{
    TestEnv env;
    // Another program holds the write lock for longer than the engine waits.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(env.dbPath().toUtf8().constData(), &other), SQLITE_OK);
    const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
    QCOMPARE(sqlite3_exec(other, "PRAGMA key = '58203917460382'; PRAGMA cipher_page_size = 4096; BEGIN IMMEDIATE",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    Guarded([] { ExecSQL(QStringLiteral("insert into AlamContext(ReMark) values ('x')")); });
    QCOMPARE(env.messages.boxes().size(), 1);
    const QStringList lines = env.messages.boxes().first().text.split(QStringLiteral("\r\n"));
    QVERIFY2(lines[0].startsWith(QStringLiteral("数据库操作失败！")) && lines[0].contains(QStringLiteral("占用")) &&
                 !hasLatin(lines[0]),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QStringLiteral("database is locked")), qPrintable(lines[1]));
}

void TestRestore::unreadableDatabaseIsToldSo()
{
    TestEnv env(false);
    QVERIFY(QFile::setPermissions(env.dbPath(), {}));
    QString error;
    const bool connected = DbAccess->Connect(&error);
    QFile::setPermissions(env.dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!connected);
    QVERIFY2(error.contains(QStringLiteral("不可读取")), qPrintable(error));
    QVERIFY(DbAccess->Connect());
}

void TestRestore::fullDiskWhileTypingIsToldOnce()
{
    TestEnv env;
    NotesTab tab;
    auto* tree =
        new TZentTree(tab.tvNote, QStringLiteral("根目录"), QStringLiteral("NoteType"), TZentTree::FolderImages());
    tab.setTree(tree);
    tree->LoadTree();
    tab.ShowRootNote();
    tab.show();
    tab.mmoNote->insertPlainText(QStringLiteral("stored before "));
    // The file may grow no further: the next pages a longer note needs are refused
    // by the engine itself, as on a full disk.
    ExecSQL(QStringLiteral("PRAGMA max_page_count = %1").arg(QueryInt(QStringLiteral("PRAGMA page_count"))));
    const QString chunk(3000, QLatin1Char('x'));
    for (int i = 0; i < 5; ++i) {
        tab.mmoNote->insertPlainText(chunk);
    }
    // No box, which would take the keystrokes that follow; one entry in the log.
    QVERIFY(env.messages.boxes().isEmpty());
    const QString logged = env.logText(Clock::now().date());
    QCOMPARE(logged.count(QStringLiteral("database or disk is full")), 1);
    QVERIFY2(logged.contains(QStringLiteral("磁盘已满")), qPrintable(logged));
    // The state stays in the window, and what was typed stays in the box.
    QVERIFY(tab.pnlUnsaved->isVisible());
    QVERIFY(tab.pnlUnsaved->lblState->text().contains(QStringLiteral("磁盘已满")));
    const QString typed = tab.mmoNote->toPlainText();
    QVERIFY(typed.endsWith(chunk + chunk));
    // What fitted was stored; the rest waits.
    QString stored;
    NoteStore.ReadNote(0, &stored);
    QVERIFY(stored.startsWith(QStringLiteral("stored before ")));
    QVERIFY(stored.size() < typed.size());

    // Room again: stored on the next round without a keystroke, and the bar goes.
    ExecSQL(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.pnlUnsaved->isVisible(), UnsavedNotes::kRetryMs * 3);
    NoteStore.ReadNote(0, &stored);
    QCOMPARE(stored, typed);
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestRestore::closeWarnsOfTypingNotStored()
{
    TestEnv env;
    TFormMain w;
    w.show();
    ExecSQL(QStringLiteral("PRAGMA max_page_count = %1").arg(QueryInt(QStringLiteral("PRAGMA page_count"))));
    for (int i = 0; i < 3; ++i) {
        w.ts2->mmoNote->insertPlainText(QString(3000, QLatin1Char('y')));
    }
    QVERIFY(!w.ts2->pnlUnsaved->Empty());
    // Still no room: the close question says what would be lost, and No keeps it.
    QVERIFY(!w.close());
    QVERIFY2(env.messages.boxes().last().text.contains(QStringLiteral("丢失")),
             qPrintable(env.messages.boxes().last().text));
    QVERIFY(w.isVisible());
    // Room again: the close stores it first and asks the plain question.
    ExecSQL(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    QVERIFY(!w.close());
    QCOMPARE(env.messages.boxes().last().text, QStringLiteral("确定要退出程序吗？"));
    QVERIFY(w.ts2->pnlUnsaved->Empty());
    QString stored;
    NoteStore.ReadNote(0, &stored);
    QCOMPARE(stored, w.ts2->mmoNote->toPlainText());
    env.messages.answer(true);
    QVERIFY(w.close());
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
