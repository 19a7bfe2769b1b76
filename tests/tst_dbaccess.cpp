// Database access: connecting (and refusing what is not our database), batches in
// one transaction, the result sets, list and grid filling, backup and restore.
#include "Files.h"
#include "MakeDb.h"
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Application.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/FileDialogs.h"
#include "frame/TApplication.h"
#include "store/DbConnection.h"
#include "store/FixedKeyWarmup.h"
#include "store/KeyCache.h"
#include "store/KeyStretch.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Statements.h"
#include "store/TDbAccess.h"
#include "store/WalCheckpointer.h"
#include "widgets/ListFill.h"
#include "widgets/ResultSetModel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file with our tables that is keyed with another password (or none).
void makeForeignDatabase(const QString& path, const char* key)
{
    // Opens the file through the engine directly rather than through the store, so the test alone
    // decides how it is keyed; sqlite3_open creates the file if it is absent.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    if (key) {
        sqlite3_exec(db, (QByteArray("PRAGMA key='") + key + "'").constData(), nullptr, nullptr, nullptr);
    }
    // The seven single-column tables carry the names the program's tables have, so a check of
    // table names alone would take the file for one of ours. The callers expect the connect or the
    // restore to refuse it anyway.
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE IEType(a);CREATE TABLE NoteType(a);CREATE TABLE IE(a);"
                          "CREATE TABLE NoteBook(a);CREATE TABLE Alam(a);CREATE TABLE AlamContext(a);"
                          "CREATE TABLE SysSet(a);",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // Closed at once, so no connection of the test still holds the file when the program opens it
    // or restores from it.
    sqlite3_close(db);
}

// Whether this process holds a lock on the file, as the kernel lists it.
bool holdsLock(const QString& path)
{
    // Value-initialised. Only st_ino is read, and only after stat has succeeded.
    struct stat st
    {
    };
    // A file that cannot be stat'ed, a missing one for instance, has no inode to look for, so it
    // is reported as not locked.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    // Where /proc/locks cannot be read the answer is false, so every check that expects a lock
    // fails rather than passes.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // /proc/locks names a file as major:minor:inode, so the inode is matched as a suffix with its
    // colon. Inode 5678 gives ":5678", which matches "08:01:5678" but not "08:01:15678".
    const QString inode = QStringLiteral(":%1").arg(st.st_ino);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // With empty parts dropped, the sample line splits into "1:", "POSIX", "ADVISORY", "READ",
        // "1234", "08:01:5678" and so on. Field 4 is the owning process id and field 5 the device
        // and inode.
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 0 EOF"
        if (f.size() >= 6 && f.at(4) == pid && f.at(5).endsWith(inode)) {
            return true;
        }
    }
    return false;
}

// Reads through the program's own query helper, so it counts the rows in whatever database
// DbAccess has open at the time; after a restore, that is the restored file.
qint64 groupCount()
{
    return QueryInt(QStringLiteral("select count(*) from NoteType"));
}

} // namespace

// Qt Test runs each private slot as one test function. A slot ending in _data supplies the rows of
// the slot with the same name, which then runs once per row.
class TestDbAccess : public QObject
{
    Q_OBJECT

private slots:
    void connectRefuses_data();
    void connectRefuses();
    void keyStretchMatchesTheStandard_data();
    void keyStretchMatchesTheStandard();
    void keyDerivedAheadFitsOnlyItsFile_data();
    void keyDerivedAheadFitsOnlyItsFile();
    void keptKeyIsTakenOnlyWhileItFits_data();
    void keptKeyIsTakenOnlyWhileItFits();
    void fileIsEncrypted();
    void batchIsAllOrNothing();
    void batchesOfBlanks_data();
    void batchesOfBlanks();
    void failedQueryLeavesNoRows();
    void fillListViewKeepsColumns();
    void fitColumnsMeasuresFirstFiftyRows();
    void backupIsCompleteAndReplaces();
    void backupToUnwritableFolderFails();
    void restoreRoundTrip();
    void restoreRefuses_data();
    void restoreRefuses();
    void restoreRefusesWhileTheLogStays();
    void backupToAFullDiskSaysSo();
    void readOnlyIsRefusedAtStart_data();
    void readOnlyIsRefusedAtStart();
    void theFileAloneHoldsEveryChangeSoonAfter();
    void copiesKeepTheLockOnTheLiveFile();
    void fileDialogsKeepTheLock();
    void logStaysBoundedWhileWriting_data();
    void logStaysBoundedWhileWriting();
    void writeBackThreadStepsAsideForSwaps();
    void killedDuringWriteBackLosesNothing_data();
    void killedDuringWriteBackLosesNothing();
};

// Four kinds of file the program must not connect to: none at all, zero bytes, text that is no
// database, and an unencrypted database with our table names.
void TestDbAccess::connectRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("text file") << "text";
    QTest::newRow("plain database") << "plain";
}

void TestDbAccess::connectRefuses()
{
    QFETCH(QString, kind);
    // Here the test connects by itself, so it builds TestEnv(false). The tests built with
    // TestEnv() go straight to SQL.
    TestEnv env(false);
    // Removed first, so that "missing" really is missing and each other kind writes its file from
    // nothing.
    QFile::remove(env.dbPath());
    if (kind == QLatin1String("empty")) {
        writeFile(env.dbPath(), QByteArray());
    } else if (kind == QLatin1String("text")) {
        writeFile(env.dbPath(), QByteArray(5000, 'x'));
    } else if (kind == QLatin1String("plain")) {
        makeForeignDatabase(env.dbPath(), nullptr);
    }
    // A file keyed with another password asks for it: tst_password.
    const QByteArray before = readAll(env.dbPath());

    // The store only reports; the frame shows the box and ends the program.
    QString error;
    // At this level the failure is only reported through the error string: no box is shown and the
    // program is not asked to end.
    QVERIFY(!DbAccess->Connect(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(env.messages.boxes().isEmpty());
    QVERIFY(!TerminateRequested());
    // The frame's wrapper fails in the same way, but it then shows exactly one box and asks the
    // program to end; the checks that follow prove both.
    QVERIFY(!TApplication::ConnectDatabase(*DbAccess));
    QVERIFY(!DbAccess->Connected());
    QVERIFY(TerminateRequested());
    QCOMPARE(env.messages.boxes().size(), 1);
    const auto box = env.messages.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("错误"));
    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    // Split on CRLF, the box must hold exactly two lines: the summary and then the detail.
    QCOMPARE(lines.size(), 2);
    // The engine's English is the detail; the first line says in Chinese what happened.
    QVERIFY2(lines[0].startsWith(QStringLiteral("数据库连接失败！")) && lines[0].size() > 8, qPrintable(lines[0]));
    // No Latin letters may appear in the first line, which shows that the engine's English text
    // went only into the detail line.
    QVERIFY2(!lines[0].contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(lines[0]));
    QVERIFY(lines[1].startsWith(QStringLiteral("详细信息：")));
    QVERIFY(lines[1].size() > 5);
    // Nothing is logged, and a failed look never changes or creates the file.
    QVERIFY(QDir(env.folder()).entryList({QStringLiteral("Log*")}).isEmpty());
    QCOMPARE(QFile::exists(env.dbPath()), kind != QLatin1String("missing"));
    // The bytes were read before any connect, so this proves the failed attempt wrote nothing. For
    // "missing", the check before it has already shown that no file was created.
    QCOMPARE(readAll(env.dbPath()), before);
}

void TestDbAccess::keyStretchMatchesTheStandard_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<QByteArray>("expected"); // hex; empty: as the library derives it
    // The published test vectors, then the cases they leave out: a password longer
    // than a hash block, an empty one, a key of three blocks, the engine's own.
    QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1 << 20
                             << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
    QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2 << 20
                              << QByteArray("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096 << 20
                                 << QByteArray("4b007901b765489abead49d926f721d065a429c1");
    // 25 bytes is more than one 20-byte SHA-1 output, so a second block is computed and only its
    // first 5 bytes are kept.
    QTest::newRow("two blocks, cut") << QByteArray("passwordPASSWORDpassword")
                                     << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096 << 25
                                     << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    // The explicit lengths keep the embedded NUL bytes. Without them, construction from a C string
    // would stop at the NUL and give "pass" and "sa".
    QTest::newRow("nul bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096 << 16
                               << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
    // At 100 bytes the password is longer than SHA-1's 64-byte block, so HMAC hashes it first. 41
    // bytes of key takes three 20-byte blocks, and the third is cut to 1 byte.
    QTest::newRow("long password") << QByteArray(100, 'p') << QByteArray(16, 's') << 1000 << 41 << QByteArray();
    QTest::newRow("empty password") << QByteArray() << QByteArray(16, 's') << 3 << 32 << QByteArray();
    // The program's own password, with a 16-byte salt and a 32-byte key. No vector is given, so
    // the library's result is the reference.
    QTest::newRow("the file's key") << QByteArray(DbFile::kPassword) << QByteArray("0123456789abcdef") << 64000 << 32
                                    << QByteArray();
}

void TestDbAccess::keyStretchMatchesTheStandard()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, rounds);
    QFETCH(int, keyBytes);
    QFETCH(QByteArray, expected);
    // For rows without a vector, OpenSSL's PKCS5_PBKDF2_HMAC_SHA1, which returns 1 on success,
    // computes the reference. The program's Pbkdf2HmacSha1 must then match it byte for byte,
    // compared as lower-case hex.
    if (expected.isEmpty()) {
        // Qt::Uninitialized leaves the buffer unfilled; the library writes all keyBytes of it.
        QByteArray key(keyBytes, Qt::Uninitialized);
        QCOMPARE(PKCS5_PBKDF2_HMAC_SHA1(password.constData(), static_cast<int>(password.size()),
                                        reinterpret_cast<const unsigned char*>(salt.constData()),
                                        static_cast<int>(salt.size()), rounds, keyBytes,
                                        reinterpret_cast<unsigned char*>(key.data())),
                 1);
        expected = key.toHex();
    }
    QCOMPARE(Pbkdf2HmacSha1(password, salt, rounds, keyBytes).toHex(), expected);
}

void TestDbAccess::keptKeyIsTakenOnlyWhileItFits_data()
{
    QTest::addColumn<QString>("kept");   // what the key file holds when the program starts
    QTest::addColumn<bool>("keptAfter"); // whether it holds the file's key afterwards
    // Only "wrong", a key with this file's salt that does not open it, ends with no kept key. In
    // every other row the key file ends up holding the right key.
    QTest::newRow("this file's key") << "right" << true;
    QTest::newRow("a wrong key for this salt") << "wrong" << false;
    QTest::newRow("another file's key") << "other" << true;
    QTest::newRow("not a key") << "junk" << true;
    QTest::newRow("a pipe") << "pipe" << true; // read without waiting for a writer
    QTest::newRow("nothing") << "" << true;
}

void TestDbAccess::keptKeyIsTakenOnlyWhileItFits()
{
    QFETCH(QString, kept);
    QFETCH(bool, keptAfter);
    TestEnv env(false);
    // right is the raw key that the fixed password gives for this file's salt; KeyCache::Read is
    // compared against it at the end.
    const QByteArray salt = FixedKeyWarmup::SaltOf(env.dbPath());
    const QByteArray right = FixedKeyWarmup::RawKeyFor(salt);
    const QByteArray path = KeyCache::Path();
    QVERIFY(QDir().mkpath(QFileInfo(QString::fromUtf8(path)).path()));
    QByteArray content;
    if (kept == QLatin1String("right")) {
        content = right;
    } else if (kept == QLatin1String("wrong")) {
        // The raw-key literal x'…' holds 64 hex digits of key followed by this file's salt in hex.
        // It has the right salt but a key that does not open the file.
        content = "x'" + QByteArray(64, '7') + salt.toHex().toUpper() + "'";
    } else if (kept == QLatin1String("other")) {
        // A well-formed key, but for a salt of sixteen 'S' bytes, which this file does not have.
        content = FixedKeyWarmup::RawKeyFor(QByteArray(16, 'S'));
    } else if (kept == QLatin1String("junk")) {
        // Characters 40 and 41 of the right key become "zz". The length stays the same, but the
        // text is no longer hex, so it is no key of any form.
        content = right.left(40) + "zz" + right.mid(42);
    }
    if (kept == QLatin1String("pipe")) {
        // A FIFO sits at the key path. A reader that waited for a writer would hang the start; the
        // row expects it to be read without waiting and then replaced.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    }
    // The "pipe" and "nothing" rows write no content. For the FIFO this also matters because a
    // write-only open would block until some reader came.
    if (!content.isEmpty()) {
        QFile file(QString::fromUtf8(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    {
        // The warm-up lives only across the connect, as at the program's start, where the connect
        // takes the key it has derived ahead.
        FixedKeyWarmup warmup(env.dbPath());
        QVERIFY(DbAccess->Connect());
    }
    // Whatever the key file held, the connection must be usable: the insert is stored and counted.
    ExecSQL(QStringLiteral("insert into NoteType values (1,0,'A')"));
    QCOMPARE(groupCount(), 1);
    // A wrong key is read, tried and forgotten; the file still opens with the fixed key.
    QCOMPARE(KeyCache::Read(path, salt), keptAfter ? right : QByteArray());
    // Only the "wrong" row leaves no key file at all.
    QCOMPARE(QFile::exists(QString::fromUtf8(path)), keptAfter);
}

void TestDbAccess::keyDerivedAheadFitsOnlyItsFile_data()
{
    QTest::addColumn<QString>("then"); // what happens to the file after the derivation began
    QTest::addColumn<bool>("opens");
    QTest::newRow("left alone") << "nothing" << true;
    QTest::newRow("replaced by another of ours") << "replaced" << true;
    QTest::newRow("same salt, another key") << "rekeyed" << false;
    QTest::newRow("removed") << "removed" << false;
}

void TestDbAccess::keyDerivedAheadFitsOnlyItsFile()
{
    QFETCH(QString, then);
    QFETCH(bool, opens);
    TestEnv env(false);
    const QByteArray salt = FixedKeyWarmup::SaltOf(env.dbPath());
    // The salt is the file's first 16 bytes; every key derived ahead depends on it.
    QCOMPARE(salt.size(), 16);
    // The derivation is the engine's own: the derived key opens the file by itself.
    {
        // A connection that bypasses the store opens the file with the derived raw key given as a
        // password. Both keyFits and verify must accept it.
        DbConnection direct;
        direct.open(env.dbPath(), DbKey::fromPassword(QString::fromLatin1(FixedKeyWarmup::RawKeyFor(salt))));
        QVERIFY(direct.keyFits());
        direct.verify();
    }
    FixedKeyWarmup warmup(env.dbPath());
    // Every row except "nothing" removes the file after the derivation began, so the key derived
    // ahead belongs to a file that is gone.
    if (then != QLatin1String("nothing")) {
        QVERIFY(QFile::remove(env.dbPath()));
    }
    if (then == QLatin1String("replaced")) {
        // A freshly made database of ours gets a new salt. The key derived ahead cannot fit it,
        // yet the connect still opens it with the fixed password.
        MakeDatabase(env.dbPath());
        QVERIFY(FixedKeyWarmup::SaltOf(env.dbPath()) != salt);
    } else if (then == QLatin1String("rekeyed")) {
        // Another key behind the very same salt: the derived key cannot fit.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(env.dbPath().toUtf8().constData(), &db), SQLITE_OK);
        // The same raw-key form as above: a key that is not the derived one, placed behind the old
        // file's salt.
        const QByteArray raw = "x'" + QByteArray(64, '7') + salt.toHex() + "'";
        QCOMPARE(sqlite3_key_v2(db, "main", raw.constData(), static_cast<int>(raw.size())), SQLITE_OK);
        // The page size is set before anything is written. The first write then lays down the
        // header with this salt.
        QCOMPARE(sqlite3_exec(db, "PRAGMA cipher_page_size = 4096; CREATE TABLE t(a); INSERT INTO t VALUES (1);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        // The salt is confirmed to be the very same, so only the key differs from what was
        // derived.
        QCOMPARE(FixedKeyWarmup::SaltOf(env.dbPath()), salt);
    }
    QString error;
    // "removed" fails as a missing file does; "rekeyed" fails because no key that was tried fits.
    QCOMPARE(DbAccess->Connect(&error), opens);
    QCOMPARE(error.isEmpty(), opens);
    // As for any file keyed otherwise: the password is asked for.
    QCOMPARE(DbAccess->NeedsPassword(), then == QLatin1String("rekeyed"));
    // Given out once: a later open (a restore, a change of key) derives anew.
    QVERIFY(FixedKeyWarmup::Take(env.dbPath()).isEmpty());
    // Kept for the next start only when it opened the file.
    const QByteArray kept = KeyCache::Read(KeyCache::Path(), salt);
    // Read back under the old salt. Only the untouched file leaves the key derived ahead in the
    // key file; "replaced" opened, but with a different salt.
    QCOMPARE(kept, then == QLatin1String("nothing") ? FixedKeyWarmup::RawKeyFor(salt) : QByteArray());
    if (!kept.isEmpty()) {
        // Qt gives the User flags for the running user, who owns the file, so the expected set is
        // read and write for the owner and nothing for group or others.
        QCOMPARE(QFile::permissions(QString::fromUtf8(KeyCache::Path())),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    if (opens) {
        ExecSQL(QStringLiteral("insert into NoteType values (1,0,'A')"));
        QCOMPARE(groupCount(), 1);
        // A reader (the search window's) opens with the key that opened the file.
        DbConnection reader;
        // ReaderOpener yields a callable that opens the connection it is handed. The count of 1
        // shows the reader sees the committed row through the same key.
        DbAccess->ReaderOpener()(reader);
        QCOMPARE(reader.scalar(QStringLiteral("select count(*) from NoteType")), QStringLiteral("1"));
    }
}

void TestDbAccess::fileIsEncrypted()
{
    TestEnv env;
    ExecSQL(SqlFormat(Sql::PhraseAdd, {QStringLiteral("plainly visible phrase")}));
    // The checks run on a backup copy, so the bytes read are the whole database, with nothing left
    // in a log beside it.
    BackupTo(env.file(QStringLiteral("copy.bat")));
    const QByteArray bytes = readAll(env.file(QStringLiteral("copy.bat")));
    // An unencrypted engine file starts with this header. A keyed one has neither the header nor
    // any readable table name or text.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("plainly visible phrase"));
    QVERIFY(!bytes.contains("AlamContext"));
}

void TestDbAccess::batchIsAllOrNothing()
{
    TestEnv env;
    // The second statement fails on a missing table. A count of 0 afterwards shows that the first
    // insert was rolled back with it.
    const QString batch = SqlFormat(Sql::TreeAdd, {"NoteType", "1", "0", "first"}) + kBatchSeparator +
                          QStringLiteral("insert into NoSuchTable values (1)");
    // Guarded handles the exception as the program does, which produces the single box counted
    // below.
    Guarded([&] { ExecSQL(batch); });
    QCOMPARE(groupCount(), 0);
    QCOMPARE(env.messages.boxes().size(), 1);
    const QString shown = env.messages.boxes().first().text;
    QVERIFY(shown.startsWith(QStringLiteral("数据库操作失败！\r\n详细信息：")));
    QVERIFY(shown.contains(QLatin1String("NoSuchTable")));
    // The log holds the two lines shown and then the whole batch, separators included.
    const QString log = env.logText(QDate(2024, 3, 15));
    QVERIFY(log.startsWith(QStringLiteral("2024-03-15 09:30:00：数据库操作失败！\r\n详细信息：")));
    QVERIFY(log.endsWith(QStringLiteral("\r\n") + batch + QStringLiteral("\r\n")));
    // The whole batch is kept, not just the failing piece.
    QCOMPARE(ExceptionHandler.LastStatement, batch);
    // The connection is still usable and no transaction was left open.
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("again"));
    QCOMPARE(groupCount(), 1);
}

void TestDbAccess::batchesOfBlanks_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<int>("rows");
    QTest::newRow("only blanks") << " \t\r\n" << 0;
    QTest::newRow("separators and blanks") << "@#@ @#@\n@#@" << 0;
    // The empty piece after the trailing separator is skipped rather than run.
    QTest::newRow("trailing separator") << "insert into NoteType values (1,0,'a')@#@" << 1;
    QTest::newRow("two statements") << "insert into NoteType values (1,0,'a') @#@ insert into NoteType values (2,1,'b')"
                                    << 2;
    // A lone statement runs without a transaction of its own: it must still be whole or nothing.
    QTest::newRow("one piece, two statements") << "insert into NoteType values (1,0,'a'); insert into NoteType "
                                                  "values (2,1,'b')"
                                               << 2;
    // The second selected row repeats the first. With 0 rows expected, the row already inserted
    // must be undone along with the failing statement.
    QTest::newRow("lone statement failing half-way")
        << "insert into NoteType select 1,0,'a' union all select 1,0,'b'" << 0;
    // A bare begin must not leave a transaction open. The commit check below covers this row too.
    QTest::newRow("lone begin") << "begin" << 0;
}

void TestDbAccess::batchesOfBlanks()
{
    QFETCH(QString, batch);
    QFETCH(int, rows);
    TestEnv env;
    Guarded([&] { ExecSQL(batch); });
    QCOMPARE(groupCount(), rows);
    // No transaction is left open: the next change is committed at once.
    ExecSQL(QStringLiteral("insert into NoteType values (9,0,'next')"));
    // A separate connection sees only committed rows, so a count of rows + 1 proves the insert
    // made after the batch was committed at once.
    DbConnection other;
    other.open(env.dbPath());
    QCOMPARE(other.scalar(QStringLiteral("select count(*) from NoteType")), QString::number(rows + 1));
}

void TestDbAccess::failedQueryLeavesNoRows()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("a"));
    // Both result sets are checked, each opened through its own method.
    for (ResultSet* rows : {&DbAccess->Query, &DbAccess->TimerQuery}) {
        const QString good = QStringLiteral("select * from NoteType");
        rows == &DbAccess->Query ? DbAccess->OpenQuery(good) : DbAccess->OpenTimerQuery(good);
        QCOMPARE(rows->recordCount(), 1);
        try {
            const QString bad = QStringLiteral("select nothing from NoteType");
            rows == &DbAccess->Query ? DbAccess->OpenQuery(bad) : DbAccess->OpenTimerQuery(bad);
            QFAIL("a bad query succeeded");
        } catch (const EDBException& e) {
            QCOMPARE(e.UserMessage(), QStringLiteral("数据库查询错误，请检查！"));
            QCOMPARE(e.Statement(), QStringLiteral("select nothing from NoteType"));
        }
        // After a failed open, the rows of the earlier good query are gone as well: the set is
        // empty and at eof.
        QCOMPARE(rows->recordCount(), 0);
        QVERIFY(rows->eof());
    }
}

void TestDbAccess::fillListViewKeepsColumns()
{
    TestEnv env;
    ExecSQL(SqlFormat(Sql::PhraseAdd, {QStringLiteral("喝水")}));
    ExecSQL(SqlFormat(Sql::PhraseAdd, {QStringLiteral("吃药")}));
    QTreeWidget list;
    list.setHeaderLabels({QStringLiteral("ID"), QStringLiteral("提醒内容")});
    // With false the list keeps its own headers and only the rows are filled.
    FillListView(Sql::PhraseList, &list, false);
    QCOMPARE(list.topLevelItemCount(), 2);
    QCOMPARE(list.topLevelItem(1)->text(0), QStringLiteral("2"));
    QCOMPARE(list.topLevelItem(1)->text(1), QStringLiteral("吃药"));
    QCOMPARE(list.headerItem()->text(1), QStringLiteral("提醒内容"));

    // An empty result clears the rows and still leaves the headers alone.
    FillListView(Sql::PhraseList + QStringLiteral("where 1<> 1"), &list, false);
    QCOMPARE(list.topLevelItemCount(), 0);
    QCOMPARE(list.headerItem()->text(1), QStringLiteral("提醒内容"));

    // With true, the headers become the query's column names, and column 0 is set to 80.
    FillListView(Sql::PhraseList, &list, true);
    QCOMPARE(list.headerItem()->text(1), QStringLiteral("ReMark"));
    QCOMPARE(list.columnWidth(0), 80);

    try {
        FillListView(QStringLiteral("select * from Missing"), &list, false);
        QFAIL("a failing list query succeeded");
    } catch (const EDBException&) {
    }
    // The list held two rows before the failing query, so it is emptied even though the query
    // throws.
    QCOMPARE(list.topLevelItemCount(), 0);
}

void TestDbAccess::fitColumnsMeasuresFirstFiftyRows()
{
    TestEnv env;
    QTableView grid;
    // The model reads GridQuery, so each OpenGridQuery call changes what the grid shows.
    ResultSetModel model(&DbAccess->GridQuery);
    grid.setModel(&model);
    DbAccess->OpenGridQuery(Sql::IEGrid);
    FitColumns(&grid);
    const QFontMetrics fm = grid.fontMetrics();
    // An empty grid still shows every title whole.
    QVERIFY(grid.columnWidth(1) > fm.horizontalAdvance(QStringLiteral("标题")));

    // Row 50 is measured, row 51 is not: a long text past the first fifty rows
    // must not make the column huge.
    const QString measured(60, QLatin1Char('W'));
    const QString unmeasured(200, QLatin1Char('W'));
    QString batch;
    for (int i = 1; i <= 51; ++i) {
        // Rows 1 to 49 hold "t", row 50 holds 60 W's and row 51 holds 200 W's.
        const QString title = i == 51 ? unmeasured : (i == 50 ? measured : QStringLiteral("t"));
        batch += SqlFormat(Sql::IEAdd, {"0", "u", title, "r"}) + kBatchSeparator;
    }
    ExecSQL(batch);
    DbAccess->OpenGridQuery(Sql::IEGrid);
    QCOMPARE(model.rowCount(), 51);
    // The cursor is moved to 7 before fitting. Measuring walks through the rows, so it must put
    // the cursor back, and the last check proves it does.
    DbAccess->GridQuery.setRecNo(7);
    FitColumns(&grid);
    QVERIFY(grid.columnWidth(1) >= fm.horizontalAdvance(measured));
    QVERIFY(grid.columnWidth(1) < fm.horizontalAdvance(unmeasured));
    QCOMPARE(DbAccess->GridQuery.recNo(), 7);
}

void TestDbAccess::backupIsCompleteAndReplaces()
{
    TestEnv env;
    const QString target = env.file(QStringLiteral("data.bat"));
    // An older file already sits at the target; the backup must replace it, not fail.
    writeFile(target, "an older backup");
    for (int i = 1; i <= 20; ++i) {
        addGroup(QStringLiteral("NoteType"), i, 0, QStringLiteral("group %1").arg(i));
    }
    BackupTo(target);
    // The copy is a database of ours holding the latest commit.
    DbConnection copy;
    copy.open(target);
    copy.verify(true);
    QCOMPARE(copy.scalar(QStringLiteral("select count(*) from NoteType")), QStringLiteral("20"));
    QVERIFY(copy.close());
    // Only data.bat matches *.bat*, so no side file named after the target, such as a journal or
    // temporary copy, is left behind.
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*.bat*")}), QStringList{QStringLiteral("data.bat")});
}

void TestDbAccess::backupToUnwritableFolderFails()
{
    TestEnv env;
    try {
        // BackupTo does not create missing folders. It throws an error that has a message but no
        // statement.
        BackupTo(env.file(QStringLiteral("no/such/folder/data.bat")));
        QFAIL("a backup into a missing folder succeeded");
    } catch (const EDBException& e) {
        QCOMPARE(e.UserMessage(), QStringLiteral("数据库备份失败！"));
        QVERIFY(e.Statement().isEmpty());
        QVERIFY(!e.Message().isEmpty());
    }
}

void TestDbAccess::restoreRoundTrip()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("kept"));
    const QString backup = env.file(QStringLiteral("b.bat"));
    BackupTo(backup);
    // This group exists only after the backup, so the restore must remove it.
    addGroup(QStringLiteral("NoteType"), 2, 0, QStringLiteral("after the backup"));
    QTableView grid;
    ResultSetModel model(&DbAccess->GridQuery);
    grid.setModel(&model);
    DbAccess->OpenGridQuery(Sql::IEGrid);
    // One IE row is added and the grid refreshed, so the restore has a visible row to clear.
    ExecSQL(SqlFormat(Sql::IEAdd, {"0", "u", "t", "r"}));
    DbAccess->RefreshGrid();
    QCOMPARE(grid.model()->rowCount(), 1);

    RestoreFrom(backup);
    // The grid follows the restored file, whose IE table is empty.
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(groupCount(), 1);
    // The restored database must also accept writes.
    addGroup(QStringLiteral("NoteType"), 3, 0, QStringLiteral("written after the restore"));
    QCOMPARE(groupCount(), 2);
    // The ".restore" file beside the database is gone once the restore ends.
    QVERIFY(!QFile::exists(env.dbPath() + QStringLiteral(".restore")));
}

void TestDbAccess::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("other password") << "other";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("truncated backup") << "truncated";
    QTest::newRow("damaged backup") << "damaged";
}

void TestDbAccess::restoreRefuses()
{
    QFETCH(QString, kind);
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("precious"));
    const QString source = env.file(QStringLiteral("source.bat"));
    if (kind == QLatin1String("text")) {
        writeFile(source, "this is not a database\n");
    } else if (kind == QLatin1String("other")) {
        // Keyed with a password other than the program's.
        makeForeignDatabase(source, "12345678901234");
    } else if (kind == QLatin1String("truncated")) {
        // 398 more groups of 100 characters make the backup span many pages, so cutting it in half
        // loses whole pages.
        for (int i = 2; i < 400; ++i) {
            addGroup(QStringLiteral("NoteType"), i, 0, QString(100, QLatin1Char('g')));
        }
        BackupTo(source);
        const QByteArray whole = readAll(source);
        writeFile(source, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("damaged")) {
        // Two tables on one tree of many pages: every page of it is reported.
        for (int i = 2; i < 400; ++i) {
            addGroup(QStringLiteral("NoteType"), i, 0, QString(100, QLatin1Char('g')));
        }
        BackupTo(source);
        DbConnection damage;
        damage.open(source);
        // With writable_schema on, IEType is pointed at NoteType's root page. The file stays
        // readable but is inconsistent, which only the integrity check finds.
        damage.exec(QStringLiteral("PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = (SELECT "
                                   "rootpage FROM sqlite_master WHERE name = 'NoteType') WHERE name = 'IEType'"));
        QVERIFY(damage.close());
    }
    // The count is taken as text before the attempt and compared as text afterwards.
    DbAccess->OpenQuery(QStringLiteral("select count(*) from NoteType"));
    const QString countBefore = DbAccess->Query.textAt(0, 0);
    Guarded([&] { RestoreFrom(source); });
    QCOMPARE(env.messages.boxes().size(), 1);
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库恢复失败！")));
    QVERIFY(env.messages.boxes().first().text.contains(QStringLiteral("\r\n详细信息：")));
    // One line of detail, whatever the check found; a longer report is logged.
    QCOMPARE(env.messages.boxes().first().text.count(QStringLiteral("\r\n")), 1);
    QCOMPARE(env.messages.boxes().first().text.count(QLatin1Char('\n')), 1);
    if (kind == QLatin1String("damaged")) {
        QVERIFY2(env.messages.boxes().first().text.contains(QStringLiteral("数据库文件已损坏")),
                 qPrintable(env.messages.boxes().first().text));
        // This heading opens the engine's integrity_check report, which goes to the log in full.
        QVERIFY(env.logText(QDate(2024, 3, 15)).contains(QStringLiteral("*** in database main ***")));
    }
    QCOMPARE(QString::number(groupCount()), countBefore);
    QVERIFY(!QFile::exists(env.dbPath() + QStringLiteral(".restore")));
}

void TestDbAccess::backupToAFullDiskSaysSo()
{
    TestEnv env;
    // 199 groups of 200 characters are 39,800 characters of text alone, more than the 32k disk
    // mounted below.
    for (int i = 1; i < 200; ++i) {
        addGroup(QStringLiteral("NoteType"), i, 0, QString(200, QLatin1Char('g')));
    }
    // A disk far smaller than the database, mounted for the case alone.
    const QString small = env.file(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    // Without root, or if the mount fails, the case is skipped before any backup is tried.
    if (::geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=32k"), QStringLiteral("tmpfs"), small}) != 0) {
        QSKIP("needs a small disk of its own, which only root can mount here");
    }
    // Unmounted however the case ends.
    const std::unique_ptr<QString, void (*)(QString*)> mounted(new QString(small), [](QString* path) {
        QProcess::execute(QStringLiteral("umount"), {*path});
        delete path;
    });
    try {
        BackupTo(small + QStringLiteral("/data.bat"));
        QFAIL("a backup onto a full disk succeeded");
    } catch (const EDBException& e) {
        // The message must begin with the program's disk-full text, not the engine's generic
        // error.
        QVERIFY2(e.Message().startsWith(QStringLiteral("磁盘空间不足")), qPrintable(e.Message()));
    }
    // The partly written backup must be removed from the full disk.
    QVERIFY2(QDir(small).entryList(QDir::Files).isEmpty(), "a part of the backup was left on the full disk");
}

void TestDbAccess::readOnlyIsRefusedAtStart_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestDbAccess::readOnlyIsRefusedAtStart()
{
    QFETCH(bool, folder);
    TestEnv env(false);
    const QString marked = folder ? env.folder() : env.dbPath();
    const QFile::Permissions before = QFile::permissions(marked);
    // Read and execute only: nothing can be written, and the folder can still be entered.
    QVERIFY(QFile::setPermissions(marked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser));
    QString error;
    const bool connected = DbAccess->Connect(&error);
    // Permissions are restored before any check, because a failing QVERIFY returns at once and
    // would otherwise leave the test folder unwritable.
    QFile::setPermissions(marked, before);
    QVERIFY(!connected);
    QVERIFY2(error.contains(folder ? QStringLiteral("程序文件夹不可写入") : QStringLiteral("数据库文件是只读的")),
             qPrintable(error));
    // Writable again, it opens.
    QVERIFY(DbAccess->Connect());
}

void TestDbAccess::restoreRefusesWhileTheLogStays()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("precious"));
    const QString backup = env.file(QStringLiteral("b.bat"));
    BackupTo(backup);
    // Another connection keeps the log in place: the restore must give up, say
    // why, and leave the program working on the current database.
    DbConnection other;
    // The other connection's insert leaves a log beside the file, and that connection keeps it
    // open.
    other.open(env.dbPath());
    other.exec(QStringLiteral("insert into NoteType values (9,0,'other')"));
    try {
        RestoreFrom(backup);
        QFAIL("a restore succeeded past a log it could not write back");
    } catch (const EDBException& e) {
        QCOMPARE(e.UserMessage(), QStringLiteral("数据库恢复失败！"));
        QCOMPARE(e.Message(), QStringLiteral("数据库文件正被另一个程序打开，请先关闭那个程序。"));
    }
    // Both groups remain, the other connection's row included, so the current database was neither
    // replaced nor rolled back.
    QCOMPARE(groupCount(), 2);
    QVERIFY(other.close());
    QVERIFY(!QFile::exists(env.dbPath() + QStringLiteral(".restore")));
}

void TestDbAccess::theFileAloneHoldsEveryChangeSoonAfter()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("typed"));
    const QString wal = env.dbPath() + QStringLiteral("-wal");
    // Right after the commit, the change is still in the -wal log.
    QVERIFY(QFileInfo(wal).size() > 0);
    // Written back a moment after the last change, without anyone asking.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(wal).size(), qint64(0), TDbAccess::kWriteBackDelayMs + 3000);
    // A copy of the one file, taken by hand, holds the change.
    const QString copy = env.file(QStringLiteral("copy.dat"));
    // Only the main file is copied, without its log, so the copy shows what the file alone holds.
    writeFile(copy, readAll(env.dbPath()));
    DbConnection alone;
    alone.open(copy);
    QCOMPARE(alone.scalar(QStringLiteral("select TypeName from NoteType where SelfIndex=1")), QStringLiteral("typed"));
    QVERIFY(alone.close());
}

void TestDbAccess::copiesKeepTheLockOnTheLiveFile()
{
    TestEnv env;
    // The engine holds its lock from its first read on.
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("kept"));
    // POSIX record locks belong to the process, and closing any descriptor of the file drops them
    // all. Any code in this process that opens and closes the live file would therefore lose the
    // engine's lock.
    QVERIFY(holdsLock(env.dbPath()));
    const QString backup = env.file(QStringLiteral("b.bat"));
    BackupTo(backup);
    QVERIFY2(holdsLock(env.dbPath()), "a backup dropped the lock");
    // Restoring from the live file itself reads the very file that holds the lock.
    RestoreFrom(env.dbPath()); // the live file itself
    QVERIFY2(holdsLock(env.dbPath()), "restoring the live file dropped the lock");
    RestoreFrom(backup);
    QVERIFY2(holdsLock(env.dbPath()), "a restore dropped the lock");
    const QString bad = env.file(QStringLiteral("bad.bat"));
    writeFile(bad, "not a database");
    // The refused restore still opens the bad file, and the lock on the live file must survive
    // that too.
    Guarded([&] { RestoreFrom(bad); });
    QVERIFY2(holdsLock(env.dbPath()), "a refused restore dropped the lock");
    QCOMPARE(groupCount(), 1);
}

void TestDbAccess::fileDialogsKeepTheLock()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("kept"));
    QVERIFY(holdsLock(env.dbPath()));
    // The dialogs open in the home folder, which the sandbox puts at the program folder.
    QCOMPARE(QDir::homePath() + QLatin1Char('/'), env.folder());
    for (int save = 0; save < 2; ++save) {
        // ModalPoller runs this check on the dialog once it is shown and then rejects it.
        // handled() confirms the dialog really appeared.
        ModalPoller look([](QDialog* d) {
            QVERIFY(qobject_cast<QFileDialog*>(d));
            QTest::qWait(500); // every file listed, with its icon and type
            d->reject();
        });
        save ? FileDialogs::getSaveFileName(nullptr, QStringLiteral("数据文件 (*.bat)"))
             : FileDialogs::getOpenFileName(nullptr, QStringLiteral("数据文件 (*.bat)"));
        QVERIFY(look.handled());
        QVERIFY2(holdsLock(env.dbPath()),
                 save ? "the save dialog dropped the lock" : "the open dialog dropped the lock");
    }
}

void TestDbAccess::logStaysBoundedWhileWriting_data()
{
    QTest::addColumn<bool>("threadOpens");
    QTest::newRow("written back on the thread") << true;
    QTest::newRow("the thread cannot open") << false;
}

void TestDbAccess::logStaysBoundedWhileWriting()
{
    QFETCH(bool, threadOpens);
    TestEnv env(false);
    const QString path = env.file(QStringLiteral("log.dat"));
    DbConnection db;
    // A connection of the test's own on its own file; the WalCheckpointer is attached to it below.
    db.open(path, true);
    db.configure();
    db.exec(QStringLiteral("CREATE TABLE t (v BLOB); INSERT INTO t VALUES (NULL)"));
    constexpr int kWake = 40;
    constexpr int kSelf = 160;
    constexpr int kPerCommit = 12; // a 40,000-byte value and its leaf
    // The factory returns the opener the thread uses to connect. When threadOpens is false, every
    // open throws, so only the passes on the writer's side can keep the log in check.
    WalCheckpointer writer(
        [&]() -> WalCheckpointer::Opener {
            if (!threadOpens) {
                return [](DbConnection&) { throw EngineError(QStringLiteral("refused")); };
            }
            return [path](DbConnection& c) {
                c.open(path);
                c.keyFits();
            };
        },
        kWake, kSelf);
    writer.attach(db.handle());
    // Started at a quiet moment, as after the program's first write-back.
    writer.start();
    if (threadOpens) {
        QTRY_VERIFY(writer.connected());
    }
    const QString wal = path + QStringLiteral("-wal");
    qint64 largest = 0;
    for (int i = 0; i < 300; ++i) {
        Statement(db.handle(), QByteArrayLiteral("UPDATE t SET v = randomblob(40000)")).run();
        largest = std::max(largest, QFileInfo(wal).size());
    }
    // Unbounded, 300 commits would leave a log of 3,600 pages.
    const qint64 frame = DbFile::kCipherPageSize + 24;
    QVERIFY2(largest <= 32 + (kSelf + 4 * kPerCommit) * frame, qPrintable(QString::number(largest / frame)));
    if (threadOpens) {
        QTRY_VERIFY(writer.passes() > 0);
        QVERIFY(writer.connected());
    } else {
        QTRY_VERIFY(writer.selfPasses() > 0);
        QCOMPARE(writer.passes(), quint64(0));
        QVERIFY(!writer.connected());
    }
    // Release drops the thread's connection, which the check below proves.
    writer.release();
    QVERIFY(!writer.connected());
    QCOMPARE(db.scalar(QStringLiteral("SELECT length(v) FROM t")), QStringLiteral("40000"));
    QVERIFY(db.close());
    // Closing the last connection writes the log back and removes it.
    QVERIFY(!QFile::exists(wal)); // the last connection, so one whole file
}

void TestDbAccess::writeBackThreadStepsAsideForSwaps()
{
    TestEnv env(false);
    // Opened as at the program's start: the thread takes the key derived ahead.
    {
        FixedKeyWarmup warmup(env.dbPath());
        QVERIFY(DbAccess->Connect());
    }
    // A reference to DbAccess's own checkpointer, so its pass count and connection state can be
    // watched from here.
    const WalCheckpointer& writer = DbAccess->Checkpointer();
    DbAccess->ExecBound(QStringLiteral("insert into NoteBook (TypeID, ReMark) values (0, '')"), {});
    // A 1 MB note rewritten five times fills the log past the thread's mark.
    auto typeUntilWrittenBack = [&](QChar letter) {
        const quint64 before = writer.passes();
        for (int i = 0; i < 5; ++i) {
            // Each write is 1,048,576 copies of the letter plus the loop index. Five of them in a
            // row fill the log past the thread's mark.
            DbAccess->ExecBound(Sql::NoteWrite, {QString(1 << 20, letter) + QString::number(i), 0});
        }
        QTRY_VERIFY(writer.passes() > before);
        QVERIFY(writer.connected());
    };
    const auto note = [] { return DbAccess->ListQuery(QStringLiteral("select ReMark from NoteBook")).rows; };
    typeUntilWrittenBack(u'a');
    // A failed QTRY_VERIFY inside the lambda returns only from the lambda, so the test checks for
    // the failure and stops here.
    if (QTest::currentTestFailed()) {
        return;
    }
    const QString backup = env.file(QStringLiteral("b.bat"));
    BackupTo(backup);
    const auto backedUp = note();

    // The thread's connection would keep the log beside the old file and the
    // swap would be refused; afterwards it opens the new file with the new key.
    DbAccess->ChangeKey(DbKey::fromPassword(QStringLiteral("换了钥匙")));
    // Right after the key change, the thread holds no connection.
    QVERIFY(!writer.connected());
    typeUntilWrittenBack(u'b');
    if (QTest::currentTestFailed()) {
        return;
    }
    RestoreFrom(backup);
    // After the restore, the note reads exactly as it did at the backup.
    QCOMPARE(note(), backedUp);
    typeUntilWrittenBack(u'c');
    if (QTest::currentTestFailed()) {
        return;
    }

    // Open but idle, it leaves the one file whole at a write-back.
    DbAccess->WriteBack();
    QCOMPARE(QFileInfo(env.dbPath() + QStringLiteral("-wal")).size(), qint64(0));
    // The first character is 'c', so the last writes survived the write-back.
    QCOMPARE(note().first().first().left(1), QStringLiteral("c"));
}

void TestDbAccess::killedDuringWriteBackLosesNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("at the first page written back") << 1;
    QTest::newRow("half-way through a write-back") << 50;
    QTest::newRow("in a later write-back") << 420;
}

void TestDbAccess::killedDuringWriteBackLosesNothing()
{
    QFETCH(int, page);
    TestEnv env(false);
    // Runs the helper program with the given arguments, waits up to 60 s, and returns its exit
    // status and standard output.
    const auto churn = [&](const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(VH_CHURN), args);
        process.waitForFinished(60000);
        return std::make_pair(process.exitStatus(), process.readAllStandardOutput());
    };
    // A 400,000-character note: each keystroke adds about 100 pages to the log.
    QCOMPARE(churn({QStringLiteral("grow"), env.folder(), QStringLiteral("400000")}).second, QByteArray("K 400000\n"));
    const auto [status, out] =
        churn({QStringLiteral("run"), env.folder(), QString::number(page), QString::number(page)});
    // The run has to end in a crash exit, so the process was killed and did not finish normally.
    QCOMPARE(status, QProcess::CrashExit);
    qint64 reported = -1; // the note's length as last reported stored
    qint64 backedUp = -1;
    // K, B and R lines each report a stored length, and the last one seen wins. A B line also
    // records that length as the last one backed up.
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("K ") || line.startsWith("B ") || line.startsWith("R ")) {
            reported = line.mid(2).toLongLong();
        }
        if (line.startsWith("B ")) {
            backedUp = reported;
        }
    }
    QVERIFY2(reported > 400000, out.right(200).constData());
    // "check" must end normally and print three words, the first "ok" and the second the length
    // stored.
    const auto [checked, verdict] = churn({QStringLiteral("check"), env.folder()});
    QCOMPARE(checked, QProcess::NormalExit);
    const QList<QByteArray> words = verdict.split(' ');
    QVERIFY2(words.size() == 3 && words.at(0) == "ok", verdict.constData());
    // The keystroke in flight may be stored unreported; an unreported restore
    // brings back the last backup.
    const qint64 stored = words.at(1).toLongLong();
    QVERIFY2(stored == reported || stored == reported + 1 || stored == backedUp,
             qPrintable(QStringLiteral("stored %1, reported %2").arg(stored).arg(reported)));
}

QTEST_MAIN(TestDbAccess)
#include "tst_dbaccess.moc"
