#pragma once

#include <QString>

// The file a restore reads. It must be a regular file: a FIFO without a writer
// would hold the window until one came, and a device such as /dev/zero never ends.
namespace RestoreSource {

// The most a restore reads, counted as read (a file may grow, or tell a size
// other than what it holds). Far above any database of this program.
inline constexpr qint64 kLimit = qint64(4) << 30;

// Why the file cannot be restored from, in Chinese; empty when it can. Opens the
// file without blocking and looks at what was opened, so it returns at once.
QString Refusal(const QString& path, qint64 limit = kLimit);

// Copies the regular file at `source` into a new file at `destination` (made
// anew, readable by the user alone; a link or other non-file there is refused,
// never written through), reading no more than `limit` bytes. False with the
// reason in Chinese; nothing of the copy is left at the destination then.
bool Copy(const QString& source, const QString& destination, QString* error, qint64 limit = kLimit);

} // namespace RestoreSource
