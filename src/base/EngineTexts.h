#pragma once

#include <QString>

// The user's words for a failure that the database engine reports in English
// ("database is locked", "database or disk is full", ...): one Chinese sentence
// saying what happened and what to do; empty for a text it does not know. The
// engine's own text stays the detail.
QString ExplainEngineText(const QString& engineText);

// Whether the engine's text says the disk (or the file's size limit) is full:
// the change was not stored and will be once there is room.
bool IsDiskFullText(const QString& engineText);

// Whether the engine's text says the file itself is damaged, so that it cannot
// be read through the engine whole.
bool IsDamagedText(const QString& engineText);
