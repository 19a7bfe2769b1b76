// The program's own files as others may find them: the one-copy lock and its
// socket, leftovers of a killed run, copies under a changed key, modes and links.
#include "TestEnv.h"
#include "desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <grp.h>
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

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void oneCopyWhateverTheLockFile_data();
    void oneCopyWhateverTheLockFile();
    void refusedWhereNoLockCanBeTaken();
    void handOverReachesOnlyTheHolder();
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
}

// The copy that holds the lock is the one a later copy reaches, also when someone
// took the name first; nobody else can reach it.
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

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
