#pragma once

#include <QString>

class QFileDevice;

// Files and folders that hold the user's data are the user's alone (0600 and
// 0700, whatever the umask), and the program's own files are never reached
// through a link someone else put in their place.
namespace PrivateFiles {

constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;

// Why a call failed with `err`, in the user's words.
QString ErrnoReason(int err);

// Creates `path` anew for writing, 0600, never through a link and never over
// anything that is there. Returns the descriptor, or -1 with the reason.
int CreateNew(const QString& path, QString* why);
// Creates `path` as an empty 0600 file (as CreateNew) and closes it.
bool CreateEmpty(const QString& path, QString* why);
// Opens `path` for appending, creating it 0600, never through a link nor onto
// anything but a plain file. Returns the descriptor, or -1 with the reason.
int OpenAppend(const QString& path, QString* why);
// Removes what an earlier run left at one of the program's own names, so that
// the name can be made anew. Only a plain file is removed: a link or anything
// else there was not left by the program, and is refused with the reason.
bool ClearLeftover(const QString& path, QString* why);
// Why the program will not put its own file at `path`: something other than a
// plain file stands there (a link, a folder). Empty when nothing or a plain file.
QString Obstacle(const QString& path);
// Makes one folder 0700; true also when a folder is there already.
bool MakeFolder(const QString& path);
// Makes a folder and its missing parents, each new one 0700.
bool MakeFolders(const QString& path);
// A file being written (a QSaveFile, a new QFile) becomes the user's alone.
void Restrict(QFileDevice& file);

} // namespace PrivateFiles
