#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading what an import is given: regular files only, never waiting on a pipe
// or a device, and never more than a limit, whatever size the file claims.
// Paths are the system's bytes, so that names that are not UTF-8 (as archives
// from Windows bring them) are found all the same.
namespace ImportFile {

struct Read
{
    enum class Status
    {
        Ok,
        Missing,
        NoPermission,
        Folder,
        Pipe,
        Device,
        Socket,
        TooLarge,
        Failed,
    };
    Status status = Status::Failed;
    QByteArray bytes;

    bool ok() const
    {
        return status == Status::Ok;
    }
};

// Opens the file at `path` (relative as below) for reading without ever waiting
// on it: a descriptor the caller closes, or -1 with `status` saying why; `size`
// is what the file claims, and `error` the system's errno where that is the cause.
int OpenRegular(int dirFd, const QByteArray& path, Read::Status* status, qint64* size = nullptr, int* error = nullptr);

// Reads the file at `path`, relative to the folder open as `dirFd` (AT_FDCWD
// for the working folder). A file holding more than `limit` bytes is TooLarge.
Read ReadRegular(int dirFd, const QByteArray& path, qint64 limit);

// Why a read failed, in the user's words; `limit` words TooLarge.
QString Reason(Read::Status status, qint64 limit);

// A name of the file system as text: UTF-8 when it is, else the Chinese Windows
// page (GB18030); nothing when it is neither.
std::optional<QString> DecodeName(const QByteArray& name);

// A path for messages: decoded as above, bytes that are neither shown as U+FFFD.
QString Shown(const QByteArray& path);

} // namespace ImportFile
