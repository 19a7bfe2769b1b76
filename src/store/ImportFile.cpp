/*
 * Reads files an import names without blocking and without trusting the size a file claims.
 * OpenRegular checks the file's kind by path, opens it non-blocking, checks the kind again on the
 * descriptor, and only then lets reads block. ReadRegular builds on it and counts what arrives
 * against a limit. Reason turns each status into the user's message. DecodeName and Shown turn raw
 * name bytes into text for entries and messages.
 */
#include "ImportFile.h"

#include "base/UniqueFd.h"

#include <QDir>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImportFile {

namespace {

// Maps a file's mode to a status: only a regular file is Ok. Character and block devices, and any
// kind not named here, count as Device.
Read::Status kindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) {
        return Read::Status::Ok;
    }
    if (S_ISDIR(st.st_mode)) {
        return Read::Status::Folder;
    }
    if (S_ISFIFO(st.st_mode)) {
        return Read::Status::Pipe;
    }
    if (S_ISSOCK(st.st_mode)) {
        return Read::Status::Socket;
    }
    return Read::Status::Device;
}

// ENOTDIR means a component of the path is not a folder, so the file is reported as missing. Any
// errno not listed becomes Failed.
Read::Status fromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Read::Status::Missing;
    case EACCES:
    case EPERM:
        return Read::Status::NoPermission;
    case EISDIR:
        return Read::Status::Folder;
    default:
        return Read::Status::Failed;
    }
}

} // namespace

// `status` is always set. `error` is written only when a system call failed, never when the file
// is merely of the wrong kind.
int OpenRegular(int dirFd, const QByteArray& path, Read::Status* status, qint64* size, int* error)
{
    auto failed = [&](Read::Status why) {
        *status = why;
        if (error) {
            *error = errno;
        }
        return -1;
    };
    // Looked at before it is opened: opening a device can itself do something.
    struct stat st
    {
    };
    // Flags 0 follow a link, so a link is judged by its target, and a dangling link reads as
    // Missing.
    if (::fstatat(dirFd, path.constData(), &st, 0) != 0) {
        return failed(fromErrno(errno));
    }
    if (*status = kindOf(st); *status != Read::Status::Ok) {
        return -1;
    }
    // Without waiting, should it have been swapped for a pipe since.
    const int fd = ::openat(dirFd, path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return failed(fromErrno(errno));
    }
    // errno is saved across close so that `failed` records fstat's error, not close's.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return failed(Read::Status::Failed);
    }
    // Checked again on the descriptor: the path may name something else than it did when first
    // checked.
    if (*status = kindOf(st); *status != Read::Status::Ok) {
        ::close(fd);
        return -1;
    }
    // A regular file: reads block as usual from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) {
        *size = st.st_size;
    }
    return fd;
}

Read ReadRegular(int dirFd, const QByteArray& path, qint64 limit)
{
    Read result;
    qint64 claimed = 0;
    // On a failed open, `result.status` already holds OpenRegular's reason.
    const UniqueFd fd(OpenRegular(dirFd, path, &result.status, &claimed));
    if (fd.get() < 0) {
        return result;
    }
    // The size it claims only sizes the buffer; the limit counts what comes.
    QByteArray bytes;
    // For example, a file claiming 5 GB against a 10 MB limit reserves only 10 MB + 1 bytes; a
    // claim below zero reserves 1.
    bytes.reserve(static_cast<qsizetype>(std::clamp<qint64>(claimed, 0, limit) + 1));
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        // Never asks for more than limit + 1 bytes in total. One byte past the limit is enough to
        // tell an oversized file apart. With limit 10, a 10-byte file reads 10, then 0, and is Ok;
        // an 11-byte file reads 11 and is TooLarge.
        const qint64 room = std::min(kChunk, limit + 1 - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + room);
        const ssize_t got = ::read(fd.get(), bytes.data() + at, static_cast<size_t>(room));
        // The buffer is cut back to what was read before a retry, so an interrupted read adds no
        // bytes.
        if (got < 0) {
            bytes.resize(at);
            if (errno == EINTR) {
                continue;
            }
            result.status = Read::Status::Failed;
            return result;
        }
        bytes.resize(at + got);
        if (got == 0) {
            break;
        }
        if (bytes.size() > limit) {
            result.status = Read::Status::TooLarge;
            return result;
        }
    }
    result.status = Read::Status::Ok;
    result.bytes = std::move(bytes);
    return result;
}

QString Reason(Read::Status status, qint64 limit)
{
    switch (status) {
    case Read::Status::Ok:
        return QString();
    case Read::Status::Missing:
        return QStringLiteral("文件不存在");
    case Read::Status::NoPermission:
        return QStringLiteral("没有读取权限");
    case Read::Status::Folder:
        return QStringLiteral("这是文件夹，不是文件");
    case Read::Status::Pipe:
        return QStringLiteral("这是管道，不是普通文件");
    case Read::Status::Device:
        return QStringLiteral("这是设备，不是普通文件");
    case Read::Status::Socket:
        return QStringLiteral("这是套接字，不是普通文件");
    case Read::Status::TooLarge:
        // The limit is shown in whole megabytes rounded down, so a limit of 1.5 MB reads as 1.
        return QStringLiteral("文件太大（超过 %1 MB）").arg(limit / (1024 * 1024));
    case Read::Status::Failed:
        break;
    }
    return QStringLiteral("读取出错");
}

std::optional<QString> DecodeName(const QByteArray& name)
{
    // Stateless: each name is decoded on its own, with no state carried from earlier calls.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(name);
    if (!utf8.hasError()) {
        return text;
    }
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    text = gb(name);
    // A GB18030 decoder may map bad bytes to U+FFFD instead of flagging an error, so a replacement
    // character also counts as failure.
    if (gb.hasError() || text.contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
    return text;
}

// Each component is decoded on its own, so one path may mix UTF-8 and GB18030 names. An empty
// component, such as the one before a leading '/', joins back as the slash it came from.
QString Shown(const QByteArray& path)
{
    QStringList parts;
    for (const QByteArray& part : path.split('/')) {
        parts << DecodeName(part).value_or(QString::fromUtf8(part));
    }
    return QDir::toNativeSeparators(parts.join(u'/'));
}

} // namespace ImportFile
