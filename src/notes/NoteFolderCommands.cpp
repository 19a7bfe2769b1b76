/*
 * Exports the selected note group to a chosen folder and imports a chosen folder into the current
 * group. Both run through RunWithProgress: database work stays on the window's thread, and file
 * work runs on a worker thread.
 */
#include "NoteFolderCommands.h"

#include "NotesTab.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "groups/ImportCommands.h"
#include "groups/TZentTree.h"
#include "store/NoteTransfer.h"

#include <QFile>

void ExportNotesCommand(NotesTab& tab)
{
    // Export needs a selected group, so without one no folder dialog is shown.
    if (!tab.NoteTypeTree->Selected()) {
        return;
    }
    const QString folder = FileDialogs::getExistingDirectory(tab.window(), QStringLiteral("导出笔记到文件夹"));
    if (folder.isEmpty()) {
        return;
    }
    // Read from the database here; written to files off the window's thread.
    const NoteExportPlan plan = CollectNotes(tab.NoteTypeTree->CurrentIndex());
    NoteExportResult result;
    if (!RunWithProgress(tab.window(), QStringLiteral("正在导出笔记…"),
                         [&](TransferProgress& progress) { result = WriteNotes(plan, folder, &progress); })) {
        ShowInfo(QStringLiteral("已取消导出，没有留下任何文件。"));
        return;
    }
    ShowInfo(NoteExportSummary(result));
}

void ImportNotesCommand(NotesTab& tab)
{
    const QString folder = FileDialogs::getExistingDirectory(tab.window(), QStringLiteral("选择要导入的笔记文件夹"));
    if (folder.isEmpty()) {
        return;
    }
    // Taken before reading. With nothing selected, SelfIndexOf gives 0, so the notes go to the top
    // level.
    const int group = tab.NoteTypeTree->CurrentIndex();
    // Read off the window's thread; stored on it, in one transaction.
    NoteFolderRead read;
    NoteImportResult result;
    // StoreNotes runs only after ReadNoteFolder finished without a cancel, so `read` is complete
    // by then.
    if (!RunWithProgress(
            tab.window(), QStringLiteral("正在读取笔记文件…"),
            [&](TransferProgress& progress) { read = ReadNoteFolder(QFile::encodeName(folder), &progress); },
            [&] { result = StoreNotes(read, group); })) {
        ShowInfo(QStringLiteral("已取消导入，没有导入任何笔记。"));
        return;
    }
    // Reloaded so the imported groups show at once.
    ReloadAndSelect(*tab.NoteTypeTree, group);
    ShowInfo(NoteImportSummary(result));
}
