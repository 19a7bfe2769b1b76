#pragma once

#include <QByteArray>

// Up to maxBytes from the start of a regular file; empty for anything else. Plain
// calls, no toolkit: it is used before the toolkit starts, on another thread. It
// never waits: a pipe in the file's place reads as nothing.
QByteArray ReadFileStart(const QByteArray& path, qsizetype maxBytes);
