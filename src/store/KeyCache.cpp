#include "KeyCache.h"

#include "FileStart.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// x' + 64 hex digits of key + 32 of salt + '
constexpr int kRawKeyLength = 2 + 96 + 1;

QByteArray readAll(const QByteArray& path)
{
    // One byte more than a key: a longer file is not one of ours.
    return ReadFileStart(path, kRawKeyLength + 1);
}

bool isRawKeyFor(const QByteArray& text, const QByteArray& salt)
{
    if (text.size() != kRawKeyLength || !text.startsWith("x'") || !text.endsWith('\'')) {
        return false;
    }
    for (qsizetype i = 2; i < kRawKeyLength - 1; ++i) {
        const char c = text.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return salt.isEmpty() || text.mid(2 + 64, 32) == salt.toHex().toUpper();
}

bool makeFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    if (errno != ENOENT || slash <= 0 || !makeFolder(folder.left(slash))) {
        return false;
    }
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

namespace KeyCache {

QByteArray Path()
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    // A relative value is to be ignored, as the base directory rules say.
    if (!base.startsWith('/')) {
        base = qgetenv("HOME");
        if (!base.startsWith('/')) {
            return {};
        }
        base += "/.cache";
    }
    return base + "/Vornet-Halvik/fixed-key";
}

QByteArray Read(const QByteArray& path, const QByteArray& salt)
{
    if (path.isEmpty() || salt.isEmpty()) {
        return {};
    }
    const QByteArray text = readAll(path);
    return isRawKeyFor(text, salt) ? text : QByteArray();
}

void Keep(const QByteArray& rawKey)
{
    const QByteArray path = Path();
    if (path.isEmpty() || !isRawKeyFor(rawKey, {}) || readAll(path) == rawKey) {
        return;
    }
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeFolder(path.left(slash))) {
        return;
    }
    // Written beside and renamed over, so that a second start reading it meanwhile
    // sees the old key or the new one, never half of one; made anew, so that it has
    // this mode whatever a leftover had.
    const QByteArray part = path + ".part";
    ::unlink(part.constData());
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const bool written = ::write(fd, rawKey.constData(), static_cast<size_t>(rawKey.size())) == rawKey.size();
    ::close(fd);
    if (!written || ::rename(part.constData(), path.constData()) != 0) {
        ::unlink(part.constData());
    }
}

void Forget(const QByteArray& rawKey)
{
    const QByteArray path = Path();
    if (!path.isEmpty() && readAll(path) == rawKey) {
        ::unlink(path.constData());
    }
}

} // namespace KeyCache
