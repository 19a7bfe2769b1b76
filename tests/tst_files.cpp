// The program's own files as others may find them: the one-copy lock and its
// socket, leftovers of a killed run, copies under a changed key, modes and links.
#include "KillAtWrite.h"
#include "TestEnv.h"
#include "base/Exceptions.h"
#include "base/Log.h"
#include "desktop/SingleInstance.h"
#include "frame/FirstStart.h"
#include "store/BookmarkTransfer.h"
#include "store/DbConnection.h"
#include "store/NoteTransfer.h"
#include "store/TDbAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool isRoot()
{
    return ::geteuid() == 0;
}

// Becomes nobody (run as root) or stays who it is; false when that failed.
bool becomeOther()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Another copy of the program, as far as the lock goes: a child process that
// claims the database as the program's command line does, says how it went and,
// holding the lock, waits to be killed.
struct Copy
{
    pid_t pid = -1;
    char said = '?'; // R runs, T another copy runs, X refused
    QString refusal;

    Copy(const QString& database, bool asOther)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            QByteArray answer = "!";
            if (!asOther || becomeOther()) {
                SingleInstance copy(database);
                const bool runs = copy.HoldWithoutHandOver();
                answer = runs ? "R" : copy.Refusal().isEmpty() ? "T" : "X" + copy.Refusal().toUtf8();
                if (::write(pipeFds[1], answer.constData(), size_t(answer.size())) < 0 || !runs) {
                    ::_exit(0);
                }
                ::close(pipeFds[1]);
                for (;;) {
                    ::pause();
                }
            }
            (void)!::write(pipeFds[1], answer.constData(), size_t(answer.size()));
            ::_exit(1);
        }
        ::close(pipeFds[1]);
        QByteArray got;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            got.append(buffer, n);
            if (got == "R") {
                break; // it holds on; the pipe stays open until it is killed
            }
        }
        ::close(pipeFds[0]);
        said = got.isEmpty() ? '?' : got.at(0);
        refusal = QString::fromUtf8(got.mid(1));
        if (said != 'R') {
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Copy()
    {
        end();
    }
    void end()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
};

// A listening socket of someone else's at `address`.
int squat(const sockaddr_un& address, socklen_t size)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

// Whether anyone connected to a squatter's socket.
bool reached(int fd)
{
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer >= 0) {
        ::close(peer);
        return true;
    }
    return false;
}

// A lock file the copies cannot open: root's own private file (the copies run
// as nobody), or one the user has locked away from himself.
bool unopenable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), isRoot() ? 0600 : 0) == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An environment variable set for one test and put back afterwards.
class EnvVar
{
public:
    EnvVar(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvVar()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

void writeRootNote(const QString& text)
{
    DbAccess->ExecBound(QStringLiteral("INSERT OR REPLACE INTO NoteBook (TypeID, ReMark) VALUES (0, ?1)"), {text});
}

// The root note of a database file opened with `key`, or "(wrong key)".
QString rootNoteIn(const QString& path, const DbKey& key)
{
    DbConnection db;
    db.open(path, key);
    if (!db.keyFits()) {
        return QStringLiteral("(wrong key)");
    }
    const QString note = db.scalar(QStringLiteral("select ReMark from NoteBook where TypeID=0"));
    db.close();
    return note;
}

uid_t ownerOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

QString detailOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDBException& e) {
        return e.UserMessage() + u'\n' + e.Message();
    }
    return QStringLiteral("(done)");
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void oneCopyWhateverTheLockFile_data();
    void oneCopyWhateverTheLockFile();
    void refusedWhereNoLockCanBeTaken();
    void folderLockedByAnotherUser_data();
    void folderLockedByAnotherUser();
    void handOverReachesOnlyTheHolder();
    void leftoversOfAKillAreCleared_data();
    void leftoversOfAKillAreCleared();
    void safetyCopyFollowsTheKey();
    void linkedDatabaseKeepsItsLink();
    void userDataIsPrivateWhateverTheUmask_data();
    void userDataIsPrivateWhateverTheUmask();
    void replacedDatabaseKeepsOwnerAndMode();
    void plantedLinksAreRefused_data();
    void plantedLinksAreRefused();
};

void TestFiles::oneCopyWhateverTheLockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another user's, private") << QStringLiteral("foreign");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a link to nowhere") << QStringLiteral("dangling");
    QTest::newRow("a link to someone's file") << QStringLiteral("link");
    QTest::newRow("a FIFO") << QStringLiteral("fifo");
    QTest::newRow("none yet") << QString();
}

// Whatever a lock file left by another user, another run or an attacker looks
// like, two copies never run on one database, and it locks nobody out for good.
void TestFiles::oneCopyWhateverTheLockFile()
{
    QFETCH(QString, kind);
    TestEnv env(false);
    const QString lock = env.dbPath() + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lock);
    const QString target = env.file(QStringLiteral("someone.txt"));
    // Run as root, the copies run as nobody, for whom root's private file is
    // another user's; otherwise a file the user has locked away stands for it.
    const bool asOther = isRoot();
    if (asOther) {
        QVERIFY(::chmod(QFile::encodeName(env.folder()).constData(), 0777) == 0);
    }
    if (kind == u"foreign") {
        QVERIFY(unopenable(lock));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(lock));
    } else if (kind == u"dangling") {
        QVERIFY(::symlink("gone/bookkeep.dat.lock", lockName.constData()) == 0);
    } else if (kind == u"link") {
        QFile someone(target);
        QVERIFY(someone.open(QIODevice::WriteOnly));
        someone.write("not the program's");
        someone.close();
        QVERIFY(::symlink(QFile::encodeName(target).constData(), lockName.constData()) == 0);
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(lockName.constData(), 0600) == 0);
    }

    Copy first(env.dbPath(), asOther);
    QCOMPARE(first.said, 'R');
    Copy second(env.dbPath(), asOther);
    QCOMPARE(second.said, 'T');
    first.end();
    Copy third(env.dbPath(), asOther);
    QCOMPARE(third.said, 'R');
    if (kind == u"link") {
        QCOMPARE(readAll(target), QByteArray("not the program's"));
        QVERIFY(S_ISLNK(modeOf(lock)));
    }
}

void TestFiles::refusedWhereNoLockCanBeTaken()
{
    TestEnv env(false);
    const QString lock = env.dbPath() + QStringLiteral(".lock");
    QVERIFY(unopenable(lock));
    // A folder that can be written but not read cannot be locked either.
    const bool asOther = isRoot();
    QVERIFY(::chmod(QFile::encodeName(env.folder()).constData(), asOther ? 0733 : 0300) == 0);
    Copy copy(env.dbPath(), asOther);
    ::chmod(QFile::encodeName(env.folder()).constData(), 0700);
    QCOMPARE(copy.said, 'X');
    QVERIFY2(copy.refusal.contains(lock) && copy.refusal.contains(QStringLiteral("没有权限")),
             qPrintable(copy.refusal));

    // Held by a copy that cannot be reached (another user's): said, not waited on in silence.
    QVERIFY(QFile::remove(lock));
    QVERIFY(::chmod(QFile::encodeName(env.folder()).constData(), asOther ? 0777 : 0700) == 0);
    Copy holder(env.dbPath(), asOther);
    QCOMPARE(holder.said, 'R');
    SingleInstance late(env.dbPath());
    QVERIFY(!late.Claim(300));
    QVERIFY2(late.Refusal().contains(QStringLiteral("联系不到")), qPrintable(late.Refusal()));
}

// The copy that holds the lock is the one a later copy reaches, also when someone
// took the name first; nobody else can reach it.
void TestFiles::folderLockedByAnotherUser_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<int>("databaseMode");
    QTest::addColumn<bool>("runs");
    QTest::newRow("another user, a private database") << true << 0600 << true;
    QTest::newRow("another user, a database others may write") << true << 0666 << false;
    QTest::newRow("this user") << false << 0600 << false;
}

// Someone who merely locks the folder cannot keep its owner out; anyone who could
// write the database, this user's own copies above all, still counts as a copy.
void TestFiles::folderLockedByAnotherUser()
{
    QFETCH(bool, otherUser);
    QFETCH(int, databaseMode);
    QFETCH(bool, runs);
    if (otherUser && !isRoot()) {
        QSKIP("another user's process needs root");
    }
    TestEnv env;
    QVERIFY(::chmod(QFile::encodeName(env.folder()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(env.dbPath()).constData(), mode_t(databaseMode)) == 0);
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(QFile::encodeName(env.folder()).constData(), O_RDONLY | O_DIRECTORY);
        const bool held = (!otherUser || becomeOther()) && fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        (void)!::write(ready[1], held ? "L" : "!", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char said = '?';
    QCOMPARE(::read(ready[0], &said, 1), ssize_t(1));
    ::close(ready[0]);
    const auto stop = qScopeGuard([holder] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    QCOMPARE(said, 'L');

    SingleInstance first(env.dbPath());
    QCOMPARE(first.HoldWithoutHandOver(), runs);
    if (runs) {
        // Still one copy: the next one finds the lock file taken.
        Copy second(env.dbPath(), false);
        QCOMPARE(second.said, 'T');
    }
}

void TestFiles::handOverReachesOnlyTheHolder()
{
    TestEnv env(false);
    const QString runtime = env.file(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const EnvVar runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString socket = SingleInstance::SocketPath(env.dbPath());
    QVERIFY2(socket.startsWith(runtime + u'/'), qPrintable(socket));

    // Names taken before the program starts: where earlier versions listened (a
    // name any local user could take), and a socket at its own place.
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    const QByteArray oldName =
        QStringLiteral("vornet-halvik-%1-%2")
            .arg(::getuid())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(QFileInfo(env.dbPath()).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
                    .toHex()
                    .left(16)))
            .toUtf8();
    std::memcpy(abstract.sun_path + 1, oldName.constData(), size_t(oldName.size()));
    const int squatAbstract = squat(abstract, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + oldName.size()));
    sockaddr_un atPath{};
    atPath.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socket);
    std::memcpy(atPath.sun_path, socketName.constData(), size_t(socketName.size()));
    const int squatPath = squat(atPath, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + socketName.size()));
    QVERIFY(squatAbstract >= 0 && squatPath >= 0);
    const auto closeSquatters = qScopeGuard([&] {
        ::close(squatAbstract);
        ::close(squatPath);
    });

    auto first = std::make_unique<SingleInstance>(env.dbPath());
    QVERIFY(first->Claim());
    QSignalSpy asked(first.get(), &SingleInstance::showRequested);
    SingleInstance second(env.dbPath());
    QVERIFY(!second.Claim(2000));
    QVERIFY(second.Refusal().isEmpty());
    QTRY_COMPARE(asked.size(), 1);
    QVERIFY(!reached(squatAbstract));
    QVERIFY(!reached(squatPath));
    QVERIFY(S_ISSOCK(modeOf(socket)));
    QCOMPARE(modeOf(socket) & 0777, mode_t(0600));

    if (isRoot()) {
        // Another user cannot even connect.
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool in =
                becomeOther() && ::connect(fd, reinterpret_cast<const sockaddr*>(&atPath),
                                           socklen_t(offsetof(sockaddr_un, sun_path) + 1 + socketName.size())) == 0;
            ::_exit(in ? 1 : 0);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(status, 0);
    }

    // Gone with its copy; a folder others may enter is not used for it.
    first.reset();
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)));
    const QString elsewhere = SingleInstance::SocketPath(env.dbPath());
    QVERIFY2(!elsewhere.isEmpty() && !elsewhere.startsWith(runtime), qPrintable(elsewhere));
    QCOMPARE(modeOf(QFileInfo(elsewhere).absolutePath()) & 0777, mode_t(0700));
}

void TestFiles::leftoversOfAKillAreCleared_data()
{
    QTest::addColumn<QString>("copy"); // relative to the program folder
    QTest::newRow("a backup elsewhere") << QStringLiteral("elsewhere/backup.bat");
    QTest::newRow("the safety copy") << QStringLiteral("tmpData.bat");
}

// A copy killed half-way leaves its unfinished file (and the engine's journal of
// it): the next start removes them, and nothing else.
void TestFiles::leftoversOfAKillAreCleared()
{
    QFETCH(QString, copy);
    TestEnv env(false);
    QVERIFY(QDir().mkdir(env.file(QStringLiteral("elsewhere"))));
    const QString destination = env.file(copy);
    const QString part = destination + QStringLiteral(".part");
    const QString notOurs = env.file(QStringLiteral("elsewhere/notes.part"));
    {
        QFile other(notOurs);
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    {
        QVERIFY(env.db->Connect());
        writeRootNote(QString(200000, u'x')); // some pages to write
        env.db->WriteBack();
        env.db.reset();
        DbAccess = nullptr;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        killAtWrite(qPrintable(QFileInfo(part).fileName()), 5);
        TDbAccess db;
        DbAccess = &db;
        if (db.Connect()) {
            try {
                db.BackupTo(destination);
            } catch (...) {
            }
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the copy was not killed half-way");
    QVERIFY(QFileInfo::exists(part));
    QVERIFY(!QFileInfo::exists(destination));

    TDbAccess db;
    DbAccess = &db;
    QVERIFY(db.Connect());
    const QStringList left = QDir(env.folder()).entryList(QDir::Files | QDir::Hidden) +
                             QDir(env.file(QStringLiteral("elsewhere"))).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(!left.join(u' ').contains(QStringLiteral(".part-")) && !QFileInfo::exists(part) &&
                 !left.join(u' ').contains(QStringLiteral("copying")),
             qPrintable(left.join(u' ')));
    QVERIFY(QFileInfo::exists(notOurs));
    // The command itself runs as before.
    db.BackupTo(destination);
    QVERIFY(QFileInfo::exists(destination));
    DbAccess = nullptr;
}

// A safety copy is encrypted with the key in force: turning the password on,
// changing it and turning it off take it along; one no key in force opens goes.
void TestFiles::safetyCopyFollowsTheKey()
{
    TestEnv env;
    const QString safety = TDbAccess::SafetyCopyPath();
    writeRootNote(QStringLiteral("before the restore"));
    BackupTo(safety);
    writeRootNote(QStringLiteral("now"));

    const DbKey first = DbKey::fromPassword(QStringLiteral("first password"));
    const DbKey second = DbKey::fromPassword(QStringLiteral("second password"));
    for (const DbKey& key : {first, second, DbKey()}) {
        DbAccess->ChangeKey(key);
        QCOMPARE(rootNoteIn(safety, key), QStringLiteral("before the restore"));
        for (const DbKey& other : {first, second, DbKey()}) {
            if (!(other == key)) {
                QCOMPARE(rootNoteIn(safety, other), QStringLiteral("(wrong key)"));
            }
        }
    }
    // Made under a password no longer known here: removed rather than kept.
    {
        DbConnection foreign;
        foreign.open(safety, DbKey());
        QVERIFY(foreign.keyFits());
        foreign.exec(QStringLiteral("PRAGMA rekey = 'a password from long ago'"));
        QVERIFY(foreign.close());
    }
    DbAccess->ChangeKey(first);
    QVERIFY(!QFileInfo::exists(safety));
    QVERIFY(!QFileInfo::exists(safety + QStringLiteral(".rekey")));
}

// A database that is a link (into a synced folder, say) stays one: a change of
// key and a restore replace the file it points at.
void TestFiles::linkedDatabaseKeepsItsLink()
{
    TestEnv env(false);
    const QString synced = env.file(QStringLiteral("synced"));
    QVERIFY(QDir().mkdir(synced));
    const QString target = synced + QStringLiteral("/bookkeep.dat");
    QVERIFY(QFile::rename(env.dbPath(), target));
    QVERIFY(QFile::link(target, env.dbPath()));
    QVERIFY(env.db->Connect());
    writeRootNote(QStringLiteral("backed up"));
    const QString backup = env.file(QStringLiteral("backup.bat"));
    BackupTo(backup);
    writeRootNote(QStringLiteral("typed later"));

    const DbKey key = DbKey::fromPassword(QStringLiteral("password"));
    DbAccess->ChangeKey(key);
    QVERIFY(QFileInfo(env.dbPath()).isSymLink());
    QCOMPARE(rootNoteIn(target, key), QStringLiteral("typed later"));
    DbAccess->RestoreFrom(backup);
    QVERIFY(QFileInfo(env.dbPath()).isSymLink());
    QCOMPARE(QFileInfo(env.dbPath()).symLinkTarget(), target);
    QCOMPARE(rootNoteIn(target, key), QStringLiteral("backed up"));
    // Nothing of the program's is left beside the link or the file.
    const QStringList beside = QDir(synced).entryList(QDir::Files) + QDir(env.folder()).entryList(QDir::Files);
    QVERIFY2(!beside.join(u' ').contains(QRegularExpression(QStringLiteral("rekey|restore|part"))),
             qPrintable(beside.join(u' ')));
}

void TestFiles::userDataIsPrivateWhateverTheUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 022") << 022;
}

void TestFiles::userDataIsPrivateWhateverTheUmask()
{
    QFETCH(int, mask);
    const mode_t before = ::umask(mode_t(mask));
    const auto restoreMask = qScopeGuard([before] { ::umask(before); });
    TestEnv env;
    writeRootNote(QStringLiteral("private"));
    QStringList files = {env.dbPath(), env.dbPath() + QStringLiteral("-wal")};
    // The files a change of key and a restore write before they take its place.
    QStringList staged;
    TDbAccess::setStepHookForTesting([&](const char* step) {
        if (std::strcmp(step, "closed") == 0) {
            for (const char* suffix : {".rekey", ".restore"}) {
                if (QFileInfo::exists(env.dbPath() + QLatin1String(suffix))) {
                    staged << QStringLiteral("%1 %2").arg(suffix).arg(
                        modeOf(env.dbPath() + QLatin1String(suffix)) & 0777, 0, 8);
                }
            }
        }
    });
    const auto noHook = qScopeGuard([] { TDbAccess::setStepHookForTesting({}); });
    WriteLog(QStringLiteral("an entry"));
    files << env.file(LogFileName(QDate(2024, 3, 15)));
    const QString backup = env.file(QStringLiteral("backup.bat"));
    BackupTo(backup);
    BackupTo(TDbAccess::SafetyCopyPath());
    files << backup << TDbAccess::SafetyCopyPath();
    DbAccess->ChangeKey(DbKey::fromPassword(QStringLiteral("password")));
    DbAccess->RestoreFrom(backup, [](const std::function<bool(const DbKey&)>& opens) { return opens(DbKey()); });
    QCOMPARE(staged, (QStringList{QStringLiteral(".rekey 600"), QStringLiteral(".restore 600")}));
    const QString bookmarks = env.file(QStringLiteral("out/bookmarks.html"));
    QVERIFY(QDir().mkdir(env.file(QStringLiteral("out"))));
    ExportBookmarkFile(bookmarks, 0);
    files << bookmarks;
    const NoteExportResult notes = ExportNotes(0, env.file(QStringLiteral("out/new/notes")));
    files << notes.folder + QStringLiteral("/根目录.txt");
    for (const QString& file : files) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QCOMPARE(modeOf(file) & 0777, mode_t(0600));
    }
    // Every folder the program made on the way.
    const QString data = env.file(QStringLiteral("data/Vornet-Halvik"));
    QVERIFY(FirstStart::MakeDataFolder(data));
    for (const QString& folder : {env.file(QStringLiteral("out/new")), env.file(QStringLiteral("out/new/notes")),
                                  notes.folder, env.file(QStringLiteral("data")), data}) {
        QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
    }
}

// A change of key or a restore gives the new file the owner and mode the user
// gave the database.
void TestFiles::replacedDatabaseKeepsOwnerAndMode()
{
    TestEnv env;
    const QString backup = env.file(QStringLiteral("backup.bat"));
    BackupTo(backup);
    QVERIFY(::chmod(QFile::encodeName(env.dbPath()).constData(), 0640) == 0);
    const uid_t owner = isRoot() ? kNobody : ::geteuid();
    if (isRoot()) {
        QVERIFY(::chown(QFile::encodeName(env.dbPath()).constData(), kNobody, kNobody) == 0);
    }
    DbAccess->ChangeKey(DbKey::fromPassword(QStringLiteral("password")));
    QCOMPARE(modeOf(env.dbPath()) & 07777, mode_t(0640));
    QCOMPARE(ownerOf(env.dbPath()), owner);
    QVERIFY(::chmod(QFile::encodeName(env.dbPath()).constData(), 0600) == 0);
    DbAccess->RestoreFrom(backup, [](const std::function<bool(const DbKey&)>& opens) { return opens(DbKey()); });
    QCOMPARE(modeOf(env.dbPath()) & 07777, mode_t(0600));
    QCOMPARE(ownerOf(env.dbPath()), owner);
}

void TestFiles::plantedLinksAreRefused_data()
{
    QTest::addColumn<QString>("name"); // in the program folder
    QTest::addColumn<QString>("command");
    QTest::newRow("restore's copy in") << QStringLiteral("bookkeep.dat.restore-in") << QStringLiteral("restore");
    QTest::newRow("restore's new file") << QStringLiteral("bookkeep.dat.restore") << QStringLiteral("restore");
    QTest::newRow("change of key's new file") << QStringLiteral("bookkeep.dat.rekey") << QStringLiteral("rekey");
    QTest::newRow("safety copy's unfinished file") << QStringLiteral("tmpData.bat.part") << QStringLiteral("safety");
    QTest::newRow("backup's unfinished file") << QStringLiteral("backup.bat.part") << QStringLiteral("backup");
    QTest::newRow("the day's log") << QStringLiteral("Log20240315.log") << QStringLiteral("log");
}

// A link someone put at one of the program's own names is never written
// through: the command refuses and says why, and the file it points at stays.
void TestFiles::plantedLinksAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, command);
    TestEnv env;
    const QString backup = env.file(QStringLiteral("backup.bat"));
    BackupTo(backup);
    QFile::remove(backup);
    const QString victim = env.file(QStringLiteral("victim.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    QVERIFY(QFile::link(victim, env.file(name)));
    // A start does not remove it either.
    TDbAccess again;
    DbAccess = &again;
    QVERIFY(again.Connect());
    QVERIFY(QFileInfo(env.file(name)).isSymLink());

    QString said;
    if (command == u"restore") {
        BackupTo(env.file(QStringLiteral("source.bat")));
        said = detailOf([&] { again.RestoreFrom(env.file(QStringLiteral("source.bat"))); });
        QVERIFY2(said.startsWith(QStringLiteral("数据库恢复失败！")), qPrintable(said));
    } else if (command == u"rekey") {
        said = detailOf([&] { again.ChangeKey(DbKey::fromPassword(QStringLiteral("password"))); });
        QVERIFY2(said.startsWith(QStringLiteral("数据库重新加密失败！")), qPrintable(said));
        QCOMPARE(again.Key(), DbKey());
    } else if (command == u"safety") {
        said = detailOf([&] { again.BackupTo(TDbAccess::SafetyCopyPath()); });
    } else if (command == u"backup") {
        said = detailOf([&] { again.BackupTo(backup); });
        QVERIFY(!QFileInfo::exists(backup));
    } else {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入日志 .*符号链接")));
        WriteLog(QStringLiteral("数据恢复！"));
    }
    if (command != u"log") {
        QVERIFY2(said.contains(name) && said.contains(QStringLiteral("符号链接")), qPrintable(said));
    }
    QCOMPARE(readAll(victim), QByteArray("someone else's"));
    QVERIFY(QFileInfo(env.file(name)).isSymLink());
    DbAccess = env.db.get();
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
