#pragma once

#include <QByteArray>
#include <QString>

// The page key derived from the fixed key, kept between starts so that a start
// need not derive it again (tens of milliseconds on two cores, while the toolkit
// starts on the same cores). It is no secret beyond the fixed key, which any copy
// of the program holds: only a file keyed with the fixed key opens with it. A
// file with a login password never has its key kept.
//
// One file holds the engine's raw form of the last key that opened a file
// (x'<key><salt>'); a key read back fits only the salt it was derived for, and
// whatever else the file holds is ignored. Plain calls only: it is read before the
// toolkit starts, on another thread.
namespace KeyCache {

// $XDG_CACHE_HOME/Vornet-Halvik/fixed-key (default ~/.cache/...). Read from the
// environment: call it on the main thread.
QByteArray Path();

// The kept key for a file starting with this salt; empty if none is kept for it.
QByteArray Read(const QByteArray& path, const QByteArray& salt);
// Keeps a key that has just opened its file at Path() (nothing is written when it
// is kept already); a key that did not fit is forgotten. Main thread only. Failures
// to write are ignored: the next start derives the key again.
void Keep(const QByteArray& rawKey);
void Forget(const QByteArray& rawKey);

} // namespace KeyCache
