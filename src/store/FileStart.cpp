/*
 * Opens without blocking and checks the open descriptor rather than the path, so only a regular
 * file is read; one pread from offset zero fills the buffer.
 */
#include "FileStart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray ReadFileStart(const QByteArray& path, qsizetype maxBytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    QByteArray content(maxBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, content.data(), static_cast<size_t>(maxBytes), 0);
    ::close(fd);
    // A failed read yields an empty result; a file shorter than maxBytes shrinks the buffer to
    // what came.
    content.resize(got < 0 ? 0 : static_cast<qsizetype>(got));
    return content;
}
