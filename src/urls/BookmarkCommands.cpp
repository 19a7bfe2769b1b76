#include "BookmarkCommands.h"

#include "UrlsTab.h"
#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "groups/ImportCommands.h"
#include "groups/TZentTree.h"
#include "store/BookmarkTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kFilter = QStringLiteral("书签文件 (*.html *.htm);;所有文件 (*)");

} // namespace

void ImportBookmarksCommand(UrlsTab& tab)
{
    const QString path = FileDialogs::getOpenFileName(tab.window(), kFilter);
    if (path.isEmpty()) {
        return;
    }
    const int group = tab.SelectedGroup();
    // Read and parsed off the window's thread; the one transaction that files
    // it all runs on it, where the database connection lives.
    BookmarkFolder tree;
    BookmarkImportResult result;
    if (!RunWithProgress(
            tab.window(), QStringLiteral("正在读取书签文件…"),
            [&](TransferProgress& progress) { tree = ReadBookmarkFile(QFile::encodeName(path), &progress); },
            [&] { result = ImportBookmarks(tree, group); })) {
        ShowInfo(QStringLiteral("已取消导入，没有导入任何网址。"));
        return;
    }
    // The new groups appear at once, and the group imported into is shown.
    ReloadAndSelect(*tab.IETypeTree, group);
    tab.FillGrid(group);
    ShowInfo(ImportSummary(result));
}

void ExportBookmarksCommand(UrlsTab& tab)
{
    QString path = FileDialogs::getSaveFileName(tab.window(), kFilter);
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".html");
    }
    // The save dialog asks nothing (a backup replaces its file): an older file is
    // replaced only when the user says so.
    if (QFileInfo::exists(path) &&
        !AskConfirm(QStringLiteral("文件“%1”已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)))) {
        return;
    }
    const BookmarkFolder tree = ExportBookmarks(tab.SelectedGroup());
    BookmarkExportResult result;
    if (!RunWithProgress(tab.window(), QStringLiteral("正在写入书签文件…"),
                         [&](TransferProgress& progress) { result = WriteBookmarkFile(path, tree, &progress); })) {
        ShowInfo(QStringLiteral("已取消导出，没有写入任何文件。"));
        return;
    }
    ShowInfo(ExportSummary(result, path));
}
