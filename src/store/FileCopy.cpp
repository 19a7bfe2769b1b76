/*
 * Copies and replaces files so that the destination holds either its old contents or the complete
 * new ones, and explains why a database location cannot be used. CopyFileWhole writes into a
 * private destination.part file and hands it to SyncAndRename. SyncAndRename flushes the file to
 * disk, renames it over the destination, then flushes the folder. WritableRefusal and DiskFullText
 * turn permission and free-space checks into messages for the user.
 */
#include "FileCopy.h"

#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString describeWriteFailure(const QString& platformText, const QString& destination, qint64 needed)
{
    // When the destination's disk has less free space than `needed`, the disk-full text replaces
    // the platform's message.
    const QString full = DiskFullText(QFileInfo(destination).absolutePath(), needed);
    return full.isEmpty() ? platformText + QStringLiteral(": ") + destination : full;
}

} // namespace

bool CopyFileWhole(const QString& source, const QString& destination, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString() + QStringLiteral(": ") + source;
        return false;
    }
    // Both names are the program's own: whatever else stands there (a link to
    // another file, say) is refused, never written through.
    const QString part = destination + QStringLiteral(".part");
    // `where` records which of the two names the message should point to: the destination when
    // Obstacle objects, or the .part file when a leftover one cannot be cleared.
    QString why = PrivateFiles::Obstacle(destination);
    QString where = destination;
    if (why.isEmpty() && !PrivateFiles::ClearLeftover(part, &why)) {
        where = part;
    }
    if (!why.isEmpty()) {
        *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(where), why);
        return false;
    }
    // CreateNew returns a negative descriptor on failure and sets `why`.
    const int fd = PrivateFiles::CreateNew(part, &why);
    if (fd < 0) {
        *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(part), why);
        return false;
    }
    QFile out;
    // With AutoCloseHandle, out.close closes the descriptor. When QFile refuses it, the descriptor
    // is closed by hand and the empty .part file removed.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(part);
        *error = out.errorString() + QStringLiteral(": ") + part;
        return false;
    }
    // Every failure after this point closes the output and removes the .part file, so no partial
    // copy stays behind.
    auto fail = [&](const QString& text) {
        *error = text;
        out.close();
        QFile::remove(part);
        return false;
    };
    // The buffer is left uninitialized because each write uses only the bytes the preceding read
    // filled.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // read returns -1 on an error and 0 at the end of the source.
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            return fail(in.errorString() + QStringLiteral(": ") + source);
        }
        if (got == 0) {
            break;
        }
        if (out.write(buffer.constData(), got) != got) {
            // The source's whole size is the space needed for the check.
            return fail(describeWriteFailure(out.errorString(), destination, in.size()));
        }
    }
    // flush pushes Qt's buffered bytes to the descriptor, so a full disk is detected here rather
    // than lost at close.
    if (!out.flush()) {
        return fail(describeWriteFailure(out.errorString(), destination, in.size()));
    }
    out.close();
    // If syncing or renaming fails, the .part file is removed and the destination stays as it was.
    if (!SyncAndRename(part, destination, error)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

bool SyncAndRename(const QString& source, const QString& destination, QString* error)
{
    const QByteArray from = QFile::encodeName(source);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    // The contents reach the disk before the rename, so the destination's name never points at
    // data that is not yet written.
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + source;
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    // rename replaces an existing destination in one step.
    if (std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + destination;
        return false;
    }
    // The rename itself reaches the disk with the folder. Done is done: a folder
    // that cannot be flushed does not undo the rename, so it is not a failure.
    const int folder = ::open(QFile::encodeName(QFileInfo(destination).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    // Files are compared by device and inode, so two different paths to one file, including hard
    // links, match. If either stat fails, the result is false.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// A file or folder marked read-only is refused also where the user (root) could
// write it anyway: the mark is what the user meant.
bool writable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // access answers for the real user, which for root succeeds even without write bits, so the
    // mode bits are checked as well.
    if (::access(name.constData(), W_OK) != 0 || ::stat(name.constData(), &st) != 0) {
        return false;
    }
    // For example, mode 0444 gives false even for root.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// As writable(): a file without any read mark is refused also for root.
bool readable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::access(name.constData(), R_OK) != 0 || ::stat(name.constData(), &st) != 0) {
        return false;
    }
    return (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
}

} // namespace

QString WritableRefusal(const QString& databasePath)
{
    const QFileInfo file(databasePath);
    if (!file.exists()) {
        // A missing file yields no refusal here.
        return {}; // reported by the open itself
    }
    const QString folder = file.absolutePath();
    // The folder is checked first: with write-ahead logging the engine keeps its log files beside
    // the database.
    if (!writable(folder)) {
        return QStringLiteral("程序文件夹不可写入：%1。数据库要在这里记下每一次改动，请让该文件夹可写。")
            .arg(QDir::toNativeSeparators(folder));
    }
    if (!readable(databasePath)) {
        return QStringLiteral(
                   "数据库文件不可读取：%1。当前用户没有读取它的权限，请让它可以读写（例如 chmod 600）后再启动。")
            .arg(QDir::toNativeSeparators(databasePath));
    }
    if (!writable(databasePath)) {
        return QStringLiteral("数据库文件是只读的：%1。请去掉它的只读属性后再启动。")
            .arg(QDir::toNativeSeparators(databasePath));
    }
    return {};
}

QString DiskFullText(const QString& folder, qint64 needed)
{
    const QStorageInfo disk(folder);
    // An invalid storage lookup yields no text. Free space is rounded down to KB and the need
    // rounded up: 1500 bytes needed shows as 2 KB.
    if (disk.isValid() && disk.bytesAvailable() < needed) {
        return QStringLiteral("磁盘空间不足：%1 只剩 %2 KB，需要 %3 KB。")
            .arg(QDir::toNativeSeparators(folder))
            .arg(disk.bytesAvailable() / 1024)
            .arg((needed + 1023) / 1024);
    }
    return {};
}
