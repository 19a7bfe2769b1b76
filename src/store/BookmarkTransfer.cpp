/*
 * Moves bookmark trees between bookmark files and the saved-address tables. An import reads and
 * parses the file with ReadBookmarkFile, then ImportBookmarks walks the tree inside one database
 * transaction, where Importer files each folder's links into a group and matches or creates a
 * subgroup for each folder beneath it. An export loads every group and address in one transaction
 * and rebuilds the chosen group's subtree from the deepest groups up. WriteBookmarkFile then
 * serializes that tree and writes it through QSaveFile in 1 MiB chunks. The summary functions turn
 * the counters gathered along the way into the text shown to the user.
 */
#include "BookmarkTransfer.h"

#include "ImportFile.h"
#include "ImportGroups.h"
#include "SqlText.h"
#include "Statement.h"
#include "Statements.h"
#include "TDbAccess.h"
#include "TransferProgress.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/FileReasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <fcntl.h>

namespace {

// Larger than any browser's export of a lifetime's bookmarks with their icons.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// Handed to ImportGroups together with the group table's name.
const QString kRootCaption = QStringLiteral("全部");

class Importer
{
public:
    Importer(sqlite3* db, BookmarkImportResult& result)
        : m_groups(db, QStringLiteral("IEType"), kRootCaption), m_insert(db, Sql::IEImport.toUtf8()), m_result(result)
    {
        // Loads every saved address up front, keyed by its group in column 0, with the address in
        // column 1, so that each link's duplicate check is a set lookup rather than a query.
        Statement rows(db, Sql::IEAll.toUtf8());
        while (rows.step()) {
            m_saved[static_cast<int>(rows.int64(0))].insert(rows.text(1));
        }
    }

    // Recurses through the tree. A link with a blank address, or one IsRefusedUrl rejects, is
    // refused. A link whose exact address text is already in the same group is skipped, and any
    // other is inserted and counted as added.
    void fileInto(const BookmarkFolder& folder, int group)
    {
        // operator[] gives an empty set to a group with no saved rows, such as one just created.
        // The reference keeps the insertions below visible for the rest of this folder.
        QSet<QString>& saved = m_saved[group];
        for (const BookmarkLink& link : folder.links) {
            if (link.url.trimmed().isEmpty() || BookmarkFile::IsRefusedUrl(link.url)) {
                ++m_result.refused;
            } else if (saved.contains(link.url)) {
                ++m_result.skipped;
            } else {
                // The statement is prepared once in the constructor, so it is reset before each
                // link's values are bound. The parameters are 1 for the group, 2 for the address,
                // 3 for the title and 4 for the remark.
                m_insert.reset();
                m_insert.bindInt64(1, group);
                m_insert.bind(2, link.url);
                m_insert.bind(3, link.title);
                m_insert.bind(4, link.remark);
                m_insert.run();
                // Recording the address here makes a later copy in the same folder count as
                // skipped. For example, two links to the same address give added 1 and skipped 1.
                saved.insert(link.url);
                ++m_result.added;
            }
        }
        for (const BookmarkFolder& sub : folder.folders) {
            // A folder whose name a direct child of `group` already bears is filed into that
            // child. Importing the same file twice therefore creates no groups the second time,
            // and every link in it is skipped.
            int into = m_groups.child(group, sub.name);
            if (into < 0) {
                into = m_groups.add(group, sub.name);
            }
            fileInto(sub, into);
        }
        // The count is taken from m_groups.added() after each folder rather than incremented here,
        // so the value left when the outermost call returns is the total that ImportGroups
        // reports.
        m_result.groups = m_groups.added();
    }

private:
    ImportGroups m_groups;
    Statement m_insert;
    QHash<int, QSet<QString>> m_saved;
    BookmarkImportResult& m_result;
};

} // namespace

BookmarkImportResult ImportBookmarks(const BookmarkFolder& tree, int group)
{
    BookmarkImportResult result;
    // `result` is captured by reference and filled as the walk goes. If anything throws, the
    // exception leaves through Transaction and no result is returned.
    DbAccess->Transaction([&](sqlite3* db) {
        Importer importer(db, result);
        importer.fileInto(tree, group);
    });
    return result;
}

BookmarkFolder ReadBookmarkFile(const QByteArray& path, TransferProgress* progress)
{
    // AT_FDCWD resolves a relative path against the current directory. The byte limit is passed so
    // that the read stops once a file exceeds 512 MB.
    const ImportFile::Read read = ImportFile::ReadRegular(AT_FDCWD, path, kMaxFileBytes);
    // An oversized file gets its own message naming the limit; every other failure is described by
    // ImportFile::Reason.
    if (read.status == ImportFile::Read::Status::TooLarge) {
        throw EAppError(QStringLiteral("书签文件 %1 太大（超过 512 MB），未导入。").arg(ImportFile::Shown(path)));
    }
    if (!read.ok()) {
        throw EAppError(QStringLiteral("无法打开书签文件 %1：%2")
                            .arg(ImportFile::Shown(path), ImportFile::Reason(read.status, kMaxFileBytes)));
    }
    // A cancel that arrived while the file was being read stops here, before decoding and parsing
    // begin.
    CheckProgress(progress);
    return BookmarkFile::Parse(BookmarkFile::Decode(read.bytes), progress);
}

BookmarkImportResult ImportBookmarkFile(const QString& path, int group)
{
    // QFile::encodeName gives the system's bytes for the name, which is the form ReadBookmarkFile
    // takes. No progress is reported.
    return ImportBookmarks(ReadBookmarkFile(QFile::encodeName(path)), group);
}

QString ImportSummary(const BookmarkImportResult& r)
{
    return QStringLiteral("书签导入完成：新增 %1 个网址，跳过 %2 个已保存的网址，拒绝 %3 个不能保存的地址"
                          "（javascript:、data: 或空地址）；新建 %4 个分组。")
        .arg(r.added)
        .arg(r.skipped)
        .arg(r.refused)
        .arg(r.groups);
}

BookmarkFolder ExportBookmarks(int group)
{
    struct Group
    {
        int parent = 0;
        QString name;
    };
    QHash<int, Group> groups;
    QHash<int, QList<int>> children;
    QList<int> order;
    QHash<int, QList<BookmarkLink>> links;
    DbAccess->Transaction([&](sqlite3* db) {
        // Column 0 is the group's number, column 1 its parent and column 2 its name.
        Statement rows(db, SqlFormat(Sql::TreeLoad, {QStringLiteral("IEType")}).toUtf8());
        while (rows.step()) {
            const int self = static_cast<int>(rows.int64(0));
            // Only the first row seen for a number is kept, and `order` keeps the sequence of
            // first appearances, so children come out in the order the query returns them.
            if (!groups.contains(self)) {
                groups.insert(self, {static_cast<int>(rows.int64(1)), rows.text(2)});
                order.append(self);
            }
        }
        Statement ie(db, Sql::IEAll.toUtf8());
        while (ie.step()) {
            // Title, address and remark are read from columns 2, 1 and 3, matching the field order
            // of BookmarkLink.
            links[static_cast<int>(ie.int64(0))].append({ie.text(2), ie.text(1), ie.text(3)});
        }
    });
    // As the tree shows them: a group whose parent is gone stands under the root.
    for (int self : order) {
        const int parent = groups[self].parent;
        // A group that names itself as parent, or whose parent does not exist, is placed under 0.
        // For example, group 7 with parent 7, or with a parent 12 that is not in the table, hangs
        // from the root.
        children[parent != self && groups.contains(parent) ? parent : 0].append(self);
    }
    // Built from the deepest groups up, so that deep trees need no deep recursion.
    QHash<int, BookmarkFolder> built;
    // Each group is appended after its parent, so reading `walk` backwards reaches every child
    // before its parent. For example, with root 0 having children 3 and 5, and 3 having child 9,
    // walk is [0, 3, 5, 9], and folders are built in the order 9, 5, 3, 0.
    QList<int> walk{group};
    for (qsizetype i = 0; i < walk.size(); ++i) {
        // The loop bound is read again on every pass, so children appended here are visited in
        // turn.
        walk.append(children.value(walk[i]));
    }
    for (qsizetype i = walk.size() - 1; i >= 0; --i) {
        const int self = walk[i];
        // links.take removes each visited group's addresses, so only addresses outside the walk
        // remain afterwards. Group 0 is the root and gets an empty name.
        BookmarkFolder folder{self == 0 ? QString() : groups.value(self).name, links.take(self), {}};
        for (int child : children.value(self)) {
            // take moves each finished child out of `built`, so every folder is placed exactly
            // once.
            folder.folders.append(built.take(child));
        }
        built.insert(self, std::move(folder));
    }
    BookmarkFolder result = built.take(group);
    if (group == 0) {
        // Addresses filed under a number that no group bears are listed under the
        // root, so the file holds them too.
        for (auto it = links.begin(); it != links.end(); ++it) {
            // Addresses of group 0 itself were taken into the root at the build step. What is
            // added here is only addresses whose group number is missing from the table.
            if (!groups.contains(it.key())) {
                result.links.append(it.value());
            }
        }
        return result;
    }
    // Any other group is wrapped in an unnamed root, so the file's top level holds that group as a
    // single folder.
    BookmarkFolder top;
    top.folders.append(std::move(result));
    return top;
}

namespace {

void count(const BookmarkFolder& folder, BookmarkExportResult& result, bool isGroup)
{
    // The root is not counted as a group. A root holding two folders, each with one subfolder,
    // gives 4.
    result.groups += isGroup ? 1 : 0;
    result.links += static_cast<int>(folder.links.size());
    for (const BookmarkFolder& sub : folder.folders) {
        count(sub, result, true);
    }
}

} // namespace

BookmarkExportResult WriteBookmarkFile(const QString& path, const BookmarkFolder& tree, TransferProgress* progress)
{
    BookmarkExportResult result;
    count(tree, result, false);
    // The current time is written as every entry's ADD_DATE.
    const QByteArray bytes = BookmarkFile::Write(tree, Clock::now().toSecsSinceEpoch());
    // A cancel stops here, after serializing and before the disk is touched.
    CheckProgress(progress);
    auto failed = [&path] {
        return EAppError(
            QStringLiteral("无法写入书签文件 %1：%2").arg(QDir::toNativeSeparators(path), WriteFailureReason(path)));
    };
    // Unless committed, the file written so far goes again as this ends.
    QSaveFile file(path);
    // A new file is the user's alone; one replaced keeps the mode it had.
    const bool isNew = !QFileInfo::exists(path);
    // Only a new file is narrowed to owner read and write; a file being replaced keeps its old
    // mode.
    if (!file.open(QIODevice::WriteOnly) ||
        (isNew && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))) {
        throw failed();
    }
    // Chunks of 1 MiB let progress be reported and a cancel be noticed between writes. A 2.5 MiB
    // file is written as 1, 1 and 0.5 MiB, reporting 1, 2 and 2.5 MiB of 2.5.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
        const qsizetype size = std::min(kChunk, bytes.size() - at);
        if (file.write(bytes.constData() + at, size) != size) {
            throw failed();
        }
        if (progress) {
            progress->Set(at + size, bytes.size());
        }
        // A cancel throws from here, and because the file is never committed, QSaveFile discards
        // what was written.
        CheckProgress(progress);
    }
    // Only a successful commit puts the new contents in place of any older file.
    if (!file.commit()) {
        throw failed();
    }
    return result;
}

BookmarkExportResult ExportBookmarkFile(const QString& path, int group)
{
    return WriteBookmarkFile(path, ExportBookmarks(group));
}

QString ExportSummary(const BookmarkExportResult& r, const QString& path)
{
    return QStringLiteral("书签导出完成：%1 个分组、%2 个网址已写入 %3")
        .arg(r.groups)
        .arg(r.links)
        .arg(QDir::toNativeSeparators(path));
}
