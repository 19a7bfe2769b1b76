#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Notes out to a folder tree and in from one: a folder per group named after it,
// and the group's note as a UTF-8 text file inside, named after the folder with
// ".txt" ("周报/周报.txt"). Reading, any other .txt or .md file becomes a group
// of its own holding the file's text.

class TransferProgress;

struct NoteExportResult
{
    int groups = 0;
    int notes = 0;
    QString folder; // the folder written, inside the destination
};

// What an export writes, read from the database in one go.
struct NoteExportPlan
{
    struct Group
    {
        int parent = 0;
        QString name;
        QList<int> children;
    };
    int group = 0;
    QHash<int, Group> groups; // 0 is the root, "根目录"
    QHash<int, QString> notes;
};

// Reads the group (0 for the root) and its subgroups with their notes.
NoteExportPlan CollectNotes(int group);
// Writes them as a new folder inside `destination`, made when missing, touching
// no database, so any thread may. Never writes into anything already there: a
// name in use is numbered. Whole or not at all: the tree is written in a hidden
// staging folder, readable by the user alone, and moved into place at the end;
// a cancel (EAbort through `progress`) or a failure removes it, and one left by
// a killed export is removed by the next export into the same folder and by
// CleanExportLeftovers().
NoteExportResult WriteNotes(const NoteExportPlan& plan, const QString& destination,
                            TransferProgress* progress = nullptr);
// Both of the above.
NoteExportResult ExportNotes(int group, const QString& destination);
QString NoteExportSummary(const NoteExportResult& result);
// Removes the staging folders of exports that were killed (those of an export
// still running are left alone).
void CleanExportLeftovers();

struct NoteImportResult
{
    int groups = 0;
    int notes = 0;
    int skipped = 0;     // files and folders not read
    QStringList reasons; // for each of them, "path：why", the path inside the folder read
};

// A folder read for import, not yet stored.
struct NoteImportNode
{
    QString name;
    bool hasNote = false;
    QString note;
    std::vector<std::unique_ptr<NoteImportNode>> children;
};

struct NoteFolderRead
{
    NoteImportNode root;
    NoteImportResult result;
};

// Reads the folder (`folder` is the system's bytes for its name) and its folders,
// touching no database, so any thread may. Names that are not UTF-8 are read as
// the Chinese Windows page (GB18030). Only regular files are read; anything
// else, other kinds of files, files over 100 MB and links to folders are
// skipped, each with its reason. Raises EAppError when the folder or one of its
// files cannot be read, or when the files add up to more than the total limit;
// EAbort once `progress` is cancelled.
struct NoteLimits
{
    qint64 file = qint64(100) * 1024 * 1024;
    qint64 total = qint64(512) * 1024 * 1024;
};
NoteFolderRead ReadNoteFolder(const QByteArray& folder, TransferProgress* progress = nullptr,
                              const NoteLimits& limits = {});
// Stores what was read as a new group under `group`, its folders as subgroups,
// in one transaction. Group names stay unique across the tree: a name in use is
// numbered "名称 (2)".
NoteImportResult StoreNotes(const NoteFolderRead& read, int group);
// Both of the above.
NoteImportResult ImportNotes(const QString& folder, int group);
QString NoteImportSummary(const NoteImportResult& result);

namespace NoteFiles {

// A group name as a file name every common file system takes: without
// / \ : * ? " < > | and control characters, without leading dots and
// trailing dots and blanks, not a reserved device name (CON, NUL, COM1…),
// at most 200 bytes, never empty.
QString SafeName(const QString& name);
// The note file inside a group's folder.
QString NoteFileName(const QString& folderName);

} // namespace NoteFiles
