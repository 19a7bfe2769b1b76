/*
 * Makes, opens and clears the program's files and folders with the owner-only modes kFileMode and
 * kFolderMode, refusing to follow a symbolic link at the final name. Each step that can fail
 * returns -1 or false and writes a Chinese reason to `why`, taken from ErrnoReason or from
 * whatIsThere, which names a link, folder or other non-regular entry standing at the path.
 */
#include "PrivateFiles.h"

#include <QFile>
#include <QFileDevice>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// What stands at `path` that the program will not write through or over.
QString whatIsThere(const QByteArray& path)
{
    struct stat st
    {
    };
    // lstat, so a link is described as itself, not as its target; if nothing can be read there,
    // there is nothing to name.
    if (::lstat(path.constData(), &st) != 0) {
        return {};
    }
    if (S_ISLNK(st.st_mode)) {
        return QStringLiteral("这是一个符号链接（不是本程序建立的），为安全起见不经它写入，也不删除它");
    }
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("这是一个文件夹");
    }
    if (!S_ISREG(st.st_mode)) {
        return QStringLiteral("这不是普通文件");
    }
    // Empty for a regular file: no obstacle.
    return {};
}

} // namespace

QString ErrnoReason(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOENT:
        return QStringLiteral("不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ELOOP:
        return QStringLiteral("这是一个符号链接，为安全起见不经它打开");
    case EEXIST:
        return QStringLiteral("已经存在");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("所在的磁盘是只读的");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    default:
        return QStringLiteral("系统错误：%1").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

int CreateNew(const QString& path, QString* why)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        const int err = errno;
        // With O_EXCL and O_NOFOLLOW any existing name fails with EEXIST; a link, folder or device
        // gets its own description, a plain file the generic one.
        const QString there = err == EEXIST ? whatIsThere(name) : QString();
        *why = there.isEmpty() ? ErrnoReason(err) : there;
        return -1;
    }
    // The umask may have taken more than group and others away; the owner keeps both.
    ::fchmod(fd, kFileMode);
    return fd;
}

bool CreateEmpty(const QString& path, QString* why)
{
    const int fd = CreateNew(path, why);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int OpenAppend(const QString& path, QString* why)
{
    const QByteArray name = native(path);
    // Non-blocking: a FIFO in the file's place must not hold the program.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
    if (fd < 0) {
        *why = ErrnoReason(errno);
        return -1;
    }
    struct stat st
    {
    };
    // fstat checks the descriptor actually opened, so a FIFO or device found at the name is closed
    // and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("这不是普通文件");
        return -1;
    }
    // Modes are narrowed only on the user's own files; the result of fchmod is not checked.
    if ((st.st_mode & 07777) != kFileMode && st.st_uid == ::geteuid()) {
        ::fchmod(fd, kFileMode);
    }
    return fd;
}

bool ClearLeftover(const QString& path, QString* why)
{
    const QByteArray name = native(path);
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) != 0) {
        // A missing file counts as already cleared.
        if (errno == ENOENT) {
            return true;
        }
        *why = ErrnoReason(errno);
        return false;
    }
    // A link or folder is left in place and named in the reason.
    if (!S_ISREG(st.st_mode)) {
        *why = whatIsThere(name);
        return false;
    }
    // ENOENT here means the file went between lstat and unlink, which is still success.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *why = ErrnoReason(errno);
        return false;
    }
    return true;
}

QString Obstacle(const QString& path)
{
    return whatIsThere(native(path));
}

bool MakeFolder(const QString& path)
{
    const QByteArray name = native(path);
    // The umask may have narrowed the mode mkdir used, so chmod sets it again.
    if (::mkdir(name.constData(), kFolderMode) == 0) {
        ::chmod(name.constData(), kFolderMode);
        return true;
    }
    struct stat st
    {
    };
    // stat follows links, so an existing link to a folder is accepted as the folder.
    return errno == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const QString& path)
{
    QString clean = path;
    // Trailing slashes go but a lone root stays: "a/b//" becomes "a/b".
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) {
        clean.chop(1);
    }
    if (MakeFolder(clean)) {
        return true;
    }
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // errno is still the one from the failed mkdir; only a missing parent recurses. For "/x/y"
    // with /x absent, "/x" is made first, then "/x/y".
    if (errno != ENOENT || slash <= 0 || !MakeFolders(clean.left(slash))) {
        return false;
    }
    return MakeFolder(clean);
}

void Restrict(QFileDevice& file)
{
    // Replaces all permission bits, leaving read and write to the owner alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace PrivateFiles
