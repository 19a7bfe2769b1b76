#include "SingleInstance.h"

#include "LocalListener.h"
#include "base/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");

// The file itself, links resolved: two names for one database are one database.
QString identity(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

// A folder only this user can enter: nobody else can place or reach a socket there.
bool ownPrivateFolder(const QByteArray& folder)
{
    struct stat st
    {
    };
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QString socketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && ownPrivateFolder(runtime)) {
        return QFile::decodeName(runtime);
    }
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            return {};
        }
        cache = home + "/.cache";
    }
    const QString folder = QFile::decodeName(cache) + QStringLiteral("/Vornet-Halvik");
    if (!PrivateFiles::MakeFolders(folder)) {
        return {};
    }
    const QByteArray name = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        ::chmod(name.constData(), PrivateFiles::kFolderMode);
    }
    return ownPrivateFolder(name) ? folder : QString();
}

QString ownerName(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid == ::geteuid()) {
        return {};
    }
    const passwd* user = ::getpwuid(st.st_uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(st.st_uid);
}

// Opens the lock file without following a link; one that cannot be written
// (another user's) is locked through a descriptor for reading, which works as well.
int openLockFile(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, PrivateFiles::kFileMode);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EISDIR)) {
        fd = ::open(name.constData(), O_RDONLY | flags);
    }
    if (fd < 0) {
        *why = PrivateFiles::ErrnoReason(errno);
        if (const QString owner = ownerName(path); !owner.isEmpty() && (errno == EACCES || errno == EPERM)) {
            *why += QStringLiteral("（它属于用户 %1）").arg(owner);
        }
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("它不是普通文件");
        return -1;
    }
    return fd;
}

// Whose lock the folder's is, read from the kernel's list of locks: the user of
// the process that took it, or -1 when that cannot be told.
qint64 folderLockHolder(int folderFd)
{
    struct stat folder
    {
    };
    QFile locks(QStringLiteral("/proc/locks"));
    if (::fstat(folderFd, &folder) != 0 || !locks.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // "1: FLOCK  ADVISORY  WRITE 2412 08:01:10953003 0 EOF"; waiters carry "->".
    const QByteArray where = QByteArray::number(major(folder.st_dev), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(minor(folder.st_dev), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(quint64(folder.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != where) {
            continue;
        }
        struct stat process
        {
        };
        // Another user's process may be hidden from this one: then it is not ours.
        const QByteArray proc = "/proc/" + fields.at(4);
        return ::stat(proc.constData(), &process) == 0 ? qint64(process.st_uid) : qint64(-2);
    }
    return -1;
}

// Only this user can write the database: a copy run by anyone else could not
// change it, so a folder lock held by another user stands for no writer.
bool writableByThisUserAlone(const QString& databasePath)
{
    struct stat file
    {
    };
    return ::stat(QFile::encodeName(databasePath).constData(), &file) == 0 && file.st_uid == ::geteuid() &&
           (file.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString SingleInstance::SocketPath(const QString& databasePath)
{
    const QString folder = socketFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const QByteArray key =
        QCryptographicHash::hash(identity(databasePath).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return folder + QStringLiteral("/vornet-halvik-%1.sock").arg(QString::fromLatin1(key));
}

SingleInstance::SingleInstance(const QString& databasePath, QObject* parent)
    : QObject(parent), m_databasePath(databasePath), m_lockPath(databasePath + QStringLiteral(".lock")),
      m_folder(QFileInfo(identity(databasePath)).absolutePath()), m_socketPath(SocketPath(databasePath))
{}

SingleInstance::~SingleInstance()
{
    delete m_listener;
    for (const int fd : {m_lockFd, m_folderFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

SingleInstance::Lock SingleInstance::tryLock()
{
    m_refusal.clear();
    // The folder that holds the database: any user who can use the file can open
    // it, whoever made the lock file, and it stays the same when the file is
    // replaced by a restore or a change of key.
    QString folderWhy;
    bool folderOurs = false;
    if (m_folderFd < 0) {
        m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_folderFd < 0) {
        folderWhy = PrivateFiles::ErrnoReason(errno);
    } else if (::flock(m_folderFd, LOCK_EX | LOCK_NB) == 0) {
        folderOurs = true;
    } else if (errno == EWOULDBLOCK) {
        // Held by another user who cannot write the database: not a copy that
        // could overwrite it, perhaps someone who merely locked the folder to keep
        // this user out. The lock file decides then.
        const qint64 holder = folderLockHolder(m_folderFd);
        if (holder == -1 || holder == qint64(::geteuid()) || !writableByThisUserAlone(m_databasePath)) {
            return Lock::Taken;
        }
        folderWhy = QStringLiteral("被另一个用户锁定");
    } else {
        folderWhy = PrivateFiles::ErrnoReason(errno); // a file system without such locks
    }
    // The lock file beside it, as earlier versions and file systems without
    // folder locks know it; where it cannot be opened, the folder's lock suffices.
    QString fileWhy;
    bool fileOurs = false;
    if (m_lockFd < 0) {
        m_lockFd = openLockFile(m_lockPath, &fileWhy);
    }
    if (m_lockFd >= 0) {
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            fileOurs = true;
        } else if (errno == EWOULDBLOCK) {
            if (folderOurs) {
                ::flock(m_folderFd, LOCK_UN);
            }
            return Lock::Taken;
        } else {
            fileWhy = PrivateFiles::ErrnoReason(errno);
        }
    }
    if (folderOurs || fileOurs) {
        return Lock::Ours;
    }
    m_refusal = QStringLiteral("无法锁定数据库 %1，为免两个程序同时写入它，程序没有运行。\n"
                               "锁文件 %2：%3。\n文件夹 %4：%5。\n"
                               "请检查它们的所有者和权限（锁文件可以删除，它只用来防止同时运行）。")
                    .arg(QDir::toNativeSeparators(m_databasePath), QDir::toNativeSeparators(m_lockPath), fileWhy,
                         QDir::toNativeSeparators(m_folder), folderWhy);
    return Lock::Impossible;
}

bool SingleInstance::handOver()
{
    return !m_socketPath.isEmpty() && LocalMessage::send(QFile::encodeName(m_socketPath), kShow, 1000);
}

bool SingleInstance::HoldWithoutHandOver()
{
    return tryLock() == Lock::Ours;
}

bool SingleInstance::Claim(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const Lock lock = tryLock();
        if (lock == Lock::Ours) {
            if (!m_listener) {
                m_listener = new LocalListener(kShow.trimmed(), this);
                connect(m_listener, &LocalListener::heard, this, &SingleInstance::showRequested);
                // Without the socket a later copy cannot reach this one, but this one
                // still runs: the lock alone keeps the file safe.
                if (m_socketPath.isEmpty() || !m_listener->listen(QFile::encodeName(m_socketPath))) {
                    qWarning("SingleInstance: cannot listen at %s", qPrintable(m_socketPath));
                }
            }
            return true;
        }
        if (lock == Lock::Impossible) {
            return false;
        }
        // The running copy may still be starting: ask again until it listens, or
        // until it has ended and the lock is ours.
        if (handOver()) {
            return false;
        }
        if (waited.elapsed() > patienceMs) {
            // Held by a copy that cannot be reached: another user's, or one that hangs.
            m_refusal = QStringLiteral("数据库 %1 正被另一个 Vornet-Halvik 使用，但联系不到它（它可能属于另一个用户，"
                                       "或没有响应）。请先退出那个程序再启动。")
                            .arg(QDir::toNativeSeparators(m_databasePath));
            return false;
        }
        QThread::msleep(100);
    }
}
