#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// The program's own database schema, and the comparison of a file's with it.
namespace Schema {

// A fresh file: the seven tables with their indexes, the settings row (login off,
// empty password), and the triggers that turn date and time texts into day numbers.
QString FreshStatements();
// What the program adds to every file it opens (the tables of later features);
// a file may lack them until then.
const QStringList& OpenStatements();
// The version the program writes as the file's user_version: a larger one comes
// from a newer version of the program.
inline constexpr int kUserVersion = 0;

// Why the database open on `db` is not one this program may use, in Chinese (one
// line); empty when its tables, columns, indexes, triggers and views are exactly
// the program's own. A file written by a newer version is told as such. Raises
// EngineError when the file's schema cannot be read.
QString Refusal(sqlite3* db);

} // namespace Schema
