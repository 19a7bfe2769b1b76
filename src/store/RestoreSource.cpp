/*
 * Checks that a file chosen for restore is a regular file within a size limit, and copies it to a
 * destination, with a user-facing message for each way this can fail. openRegular is shared:
 * Refusal uses it only to test the file, while Copy keeps the descriptor, makes the destination
 * anew through PrivateFiles, copies in 1 MiB reads, counts the bytes read against the same limit,
 * then syncs and closes. Any failure after the destination exists removes it, so only a complete
 * copy is left.
 */
#include "RestoreSource.h"

#include "ImportFile.h"
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RestoreSource {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString megabytes(qint64 bytes)
{
    // Rounds up to whole MiB: 1 byte gives 1, 1,048,576 gives 1, 1,048,577 gives 2.
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

QString openFailure(const QString& path, ImportFile::Read::Status status, int error)
{
    using Status = ImportFile::Read::Status;
    // Statuses with a reason of their own get their own text; the four kinds of non-regular file
    // fall through to the kind message below.
    switch (status) {
    case Status::Missing:
        return QStringLiteral("文件不存在：%1").arg(shown(path));
    case Status::NoPermission:
        return QStringLiteral("没有读取该文件的权限：%1").arg(shown(path));
    case Status::Failed:
    case Status::Ok:
    case Status::TooLarge:
        return QStringLiteral("无法打开该文件：%1（%2）")
            .arg(shown(path), QString::fromLocal8Bit(std::strerror(error)));
    case Status::Folder:
    case Status::Pipe:
    case Status::Device:
    case Status::Socket:
        break;
    }
    // Only Folder, Pipe, Socket and Device reach here, so Device is the last branch.
    const QString kind = status == Status::Folder   ? QStringLiteral("文件夹")
                         : status == Status::Pipe   ? QStringLiteral("管道（FIFO）")
                         : status == Status::Socket ? QStringLiteral("套接字")
                                                    : QStringLiteral("设备");
    return QStringLiteral("所选的不是普通文件，而是%1：%2。只能从备份文件恢复。").arg(kind, shown(path));
}

QString tooLarge(const QString& path, qint64 limit)
{
    return QStringLiteral("文件太大：%1 超过了恢复所能读取的 %2 MB 上限，它不是本程序的备份。")
        .arg(shown(path), megabytes(limit));
}

// The open file, checked to be a regular file within the limit; -1 with the reason.
int openRegular(const QString& path, qint64 limit, QString* error)
{
    ImportFile::Read::Status status = ImportFile::Read::Status::Failed;
    qint64 size = 0;
    int err = 0;
    // AT_FDCWD resolves a relative path from the current directory; the path goes in as the
    // system's bytes.
    const int fd = ImportFile::OpenRegular(AT_FDCWD, QFile::encodeName(path), &status, &size, &err);
    if (fd < 0) {
        *error = openFailure(path, status, err);
        return -1;
    }
    // The size reported at open is checked first; Copy counts the bytes it reads as well.
    if (size > limit) {
        *error = tooLarge(path, limit);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, qint64 size)
{
    // Short writes continue from where they stopped and EINTR retries, so false means a real write
    // error, left in errno for the caller.
    while (size > 0) {
        const ssize_t put = ::write(fd, data, static_cast<size_t>(size));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

} // namespace

// Opens the file only to run the checks; empty text means it can be restored.
QString Refusal(const QString& path, qint64 limit)
{
    QString error;
    const int fd = openRegular(path, limit, &error);
    if (fd >= 0) {
        ::close(fd);
    }
    return error;
}

bool Copy(const QString& source, const QString& destination, QString* error, qint64 limit)
{
    const int in = openRegular(source, limit, error);
    if (in < 0) {
        return false;
    }
    const QByteArray outName = QFile::encodeName(destination);
    // A leftover of a killed restore goes; a link or anything else put in its
    // place is left for the user to see, and nothing is written through it.
    QString why;
    // CreateNew runs only after ClearLeftover succeeds; either one's reason ends up in why.
    const int out = PrivateFiles::ClearLeftover(destination, &why) ? PrivateFiles::CreateNew(destination, &why) : -1;
    if (out < 0) {
        *error = QStringLiteral("无法写入 %1：%2").arg(shown(destination), why);
        ::close(in);
        return false;
    }
    // Closes both files and removes the partial output, so a failed copy leaves nothing at the
    // destination; returns false for use in return.
    auto fail = [&](const QString& text) {
        *error = text;
        ::close(in);
        ::close(out);
        ::unlink(outName.constData());
        return false;
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(QStringLiteral("读取文件出错：%1（%2）")
                            .arg(shown(source), QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (got == 0) {
            break;
        }
        total += got;
        // Counting while reading also stops a file that grew past the limit after it was opened.
        if (total > limit) {
            return fail(tooLarge(source, limit));
        }
        if (!writeAll(out, buffer.constData(), got)) {
            // errno is saved before building the messages, whose calls may change it.
            const int why = errno;
            // A full disk or an exhausted quota is reported with the folder of the destination
            // rather than the raw error.
            if (why == ENOSPC || why == EDQUOT) {
                return fail(QStringLiteral("磁盘空间不足：%1 所在的磁盘已满。")
                                .arg(shown(QFileInfo(destination).absolutePath())));
            }
            return fail(QStringLiteral("无法写入 %1（%2）")
                            .arg(shown(destination), QString::fromLocal8Bit(std::strerror(why))));
        }
    }
    // The data must reach the disk before success is reported; a failed sync removes the output.
    if (::fsync(out) != 0) {
        return fail(
            QStringLiteral("无法写入 %1（%2）").arg(shown(destination), QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(in);
    // close may report a write error held back until then, so the output is removed in that case
    // too.
    if (::close(out) != 0) {
        *error =
            QStringLiteral("无法写入 %1（%2）").arg(shown(destination), QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(outName.constData());
        return false;
    }
    return true;
}

} // namespace RestoreSource
