/*
 * Moves notes between the group tree in the database and a tree of folders holding text files.
 * Export runs in two steps. CollectNotes loads every group and note in one transaction into a
 * plan. WriteNotes then writes the chosen subtree into a hidden, locked staging folder inside the
 * destination and renames its top into place. A list file in the app folder names each staging
 * folder until it is gone, so CleanExportLeftovers can remove the folders of killed exports.
 * Import is also split: ReadNoteFolder walks the folder through descriptors into a node tree,
 * recording skipped files with reasons, and StoreNotes then adds that tree as groups and notes in
 * one transaction.
 */
#include "NoteTransfer.h"

#include "ImportFile.h"
#include "ImportGroups.h"
#include "SqlText.h"
#include "Statement.h"
#include "Statements.h"
#include "TDbAccess.h"
#include "TransferProgress.h"
#include "base/AppPath.h"
#include "base/Exceptions.h"
#include "base/FileReasons.h"
#include "base/PrivateFiles.h"
#include "base/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limit in UTF-8 bytes that SafeName cuts an exported name to.
constexpr int kMaxNameBytes = 200;
// Below this nesting depth, deeper folders are skipped with a reason rather than read.
constexpr int kMaxDepth = 200;

// Name of group 0 in an export plan, and the root caption handed to ImportGroups.
const QString kRootCaption = QStringLiteral("根目录");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool isNoteFile(const QFileInfo& info)
{
    // Case-insensitive, so "A.MD" counts; only the last suffix matters.
    const QString suffix = info.suffix().toLower();
    return suffix == u"txt" || suffix == u"md";
}

// A text file's text: a byte-order mark, else UTF-8, else the Chinese Windows
// page, which is what a text file that is not UTF-8 most likely is here. Line
// breaks as the note box keeps them.
QString decodeText(const QByteArray& bytes)
{
    QString text;
    // A UTF-8 byte-order mark is dropped. The two UTF-16 marks select the matching decoder, and
    // their two bytes are dropped.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        // Any invalid UTF-8 sequence sends the whole file to GB18030, not just the bad part.
        if (utf8.hasError()) {
            text = QStringDecoder("GB18030")(bytes);
        }
    }
    // CRLF must become LF before lone CR does, or "a\r\nb" would end up with two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Names handed out inside one folder, compared as a file system that ignores
// case would.
class FolderNames
{
public:
    // Returns `wanted` if it is free, else the first free "wanted (n)" from 2 upward. For example,
    // with "note" taken, "Note" becomes "Note (2)". Every name it returns is recorded.
    QString take(const QString& wanted)
    {
        QString name = wanted;
        for (int n = 2; m_used.contains(name.toCaseFolded()); ++n) {
            name = QStringLiteral("%1 (%2)").arg(wanted).arg(n);
        }
        m_used.insert(name.toCaseFolded());
        return name;
    }

private:
    QSet<QString> m_used;
};

// The notes are the user's alone, whatever the umask.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void writeFile(const QString& path, const QString& text)
{
    // WriteOnly truncates an existing file. Permissions are set after opening, so a newly created
    // file ends up owner-only. Any failing step throws.
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        throw EAppError(QStringLiteral("无法写入文件 %1：%2").arg(shown(path), WriteFailureReason(path)));
    }
}

void makeFolder(const QString& path)
{
    // QDir::mkdir also fails when the folder already exists, so each exported folder must have a
    // fresh name. A path of 4000 encoded bytes or more is reported as too long instead of with the
    // system's reason.
    if (!QDir().mkdir(path) || !QFile::setPermissions(path, kOwnerOnly | QFileDevice::ExeOwner)) {
        const QString reason =
            QFile::encodeName(path).size() >= 4000 ? QStringLiteral("路径太长") : WriteFailureReason(path);
        throw EAppError(QStringLiteral("无法创建文件夹 %1：%2").arg(shown(path), reason));
    }
}

using ImportNode = NoteImportNode;

qint64 megabytes(qint64 bytes)
{
    // Rounds down: 1.5 MB of bytes gives 1.
    return bytes / (1024 * 1024);
}

// `raw` is the name's bytes, used for every system call; `name` is its decoded text, used for
// nodes, comparisons and messages. `dir` is also set for a link to a folder, with `link` marking
// that it is a link.
struct Entry
{
    QByteArray raw;
    QString name;
    bool dir = false;
    bool link = false;
};

// Walks one folder tree into ImportNodes. It counts skipped entries in the shared result and sums
// the bytes of every note read across the whole walk in m_total.
class FolderReader
{
public:
    FolderReader(NoteImportResult& result, TransferProgress* progress, const NoteLimits& limits)
        : m_result(result), m_progress(progress), m_limits(limits)
    {}

    // `fd` is the open folder, `shownPath` its path inside the folder read, for
    // the reasons ("" at the top).
    void read(int fd, const QString& shownPath, ImportNode& node, int depth)
    {
        const QList<Entry> entries = list(fd, shownPath);
        // The folder's own note: the file named after it.
        const QString own = NoteFiles::NoteFileName(node.name).toCaseFolded();
        const QString ownMd = (node.name + QStringLiteral(".md")).toCaseFolded();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // Progress follows only the top folder's entries, each of which counts as one step.
            if (depth == 0 && m_progress) {
                m_progress->Set(i, entries.size());
            }
            CheckProgress(m_progress);
            const Entry& entry = entries[i];
            const QString path = shownPath.isEmpty() ? entry.name : shownPath + u'/' + entry.name;
            const QString folded = entry.name.toCaseFolded();
            // The first readable "<folder>.txt" or "<folder>.md", in any case, becomes the node's
            // own note. Because entries are sorted by name, "Work.md" is tried before "Work.txt".
            // If that read is skipped, a later match can still serve. Once the node has a note, a
            // further match is imported as an ordinary child.
            if (!entry.dir && !node.hasNote && (folded == own || folded == ownMd)) {
                if (std::optional<QString> text = readNote(fd, entry, path)) {
                    node.hasNote = true;
                    node.note = std::move(*text);
                }
                continue;
            }
            if (entry.dir) {
                // A link to a folder could lead back up: only real folders are read.
                if (entry.link) {
                    skip(path, QStringLiteral("链接到文件夹，未读取"));
                    continue;
                }
                if (depth >= kMaxDepth) {
                    skip(path, QStringLiteral("文件夹层次太深"));
                    continue;
                }
                // O_NOFOLLOW makes this fail if the entry has been replaced by a link since it was
                // listed; any failure here ends the whole read.
                const UniqueFd sub(
                    ::openat(fd, entry.raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (sub.get() < 0) {
                    throw EAppError(QStringLiteral("无法读取文件夹 %1").arg(shown(path)));
                }
                auto child = std::make_unique<ImportNode>();
                child->name = entry.name;
                // The child is filled before it is attached; the recursion depth is bounded by
                // kMaxDepth.
                read(sub.get(), path, *child, depth + 1);
                node.children.push_back(std::move(child));
                continue;
            }
            // QFileInfo is built on the bare name only for its suffix and base name.
            // completeBaseName drops just the last suffix, so "a.b.txt" gives "a.b".
            const QFileInfo info(entry.name);
            if (!isNoteFile(info)) {
                skip(path, QStringLiteral("不是 .txt、.md 文件"));
                continue;
            }
            if (std::optional<QString> text = readNote(fd, entry, path)) {
                auto child = std::make_unique<ImportNode>();
                child->name = info.completeBaseName();
                child->hasNote = true;
                child->note = std::move(*text);
                node.children.push_back(std::move(child));
            }
        }
    }

private:
    // The folder's entries, folders first, then by name; hidden ones (settings
    // of other programs, not notes) left out.
    QList<Entry> list(int fd, const QString& shownPath)
    {
        // fdopendir takes over the descriptor it is given and closedir closes it. A duplicate is
        // passed so that `fd` stays open for the fstatat and openat calls that follow.
        const int listFd = ::dup(fd);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0) {
                ::close(listFd);
            }
            throw EAppError(QStringLiteral("无法读取文件夹 %1").arg(shown(shownPath)));
        }
        ::rewinddir(dir);
        QList<Entry> entries;
        while (const dirent* d = ::readdir(dir)) {
            const QByteArray raw(d->d_name);
            // Also drops "." and "..".
            if (raw.startsWith('.')) {
                continue;
            }
            const std::optional<QString> name = ImportFile::DecodeName(raw);
            if (!name) {
                const QString path = ImportFile::Shown(raw);
                skip(shownPath.isEmpty() ? path : shownPath + u'/' + path,
                     QStringLiteral("名字的编码无法识别（不是 UTF-8，也不是 GBK）"));
                continue;
            }
            Entry entry{raw, *name, false, false};
            struct stat st
            {
            };
            // The entry itself is examined without following links; only a link is followed a
            // second time to learn whether it leads to a folder. A dangling link, or an entry
            // whose stat fails, is treated as a file.
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                entry.link = true;
                struct stat target
                {
                };
                entry.dir = ::fstatat(fd, d->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            } else {
                entry.dir = S_ISDIR(st.st_mode);
            }
            entries.append(std::move(entry));
        }
        ::closedir(dir);
        // Folders sort first, then names by UTF-16 code units, not by locale.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.dir != b.dir ? a.dir : a.name < b.name; });
        return entries;
    }

    std::optional<QString> readNote(int fd, const Entry& entry, const QString& path)
    {
        const ImportFile::Read read = ImportFile::ReadRegular(fd, entry.raw, m_limits.file);
        using Status = ImportFile::Read::Status;
        // Oversized files and anything that is not a regular file are skipped with a reason.
        // Missing, unreadable or failed files throw and end the whole import.
        switch (read.status) {
        case Status::Ok:
            break;
        case Status::TooLarge:
            skip(path, QStringLiteral("大于 %1 MB").arg(megabytes(m_limits.file)));
            return std::nullopt;
        case Status::Pipe:
        case Status::Device:
        case Status::Socket:
        case Status::Folder:
            skip(path, ImportFile::Reason(read.status, m_limits.file));
            return std::nullopt;
        default:
            throw EAppError(
                QStringLiteral("无法读取文件 %1：%2").arg(shown(path), ImportFile::Reason(read.status, m_limits.file)));
        }
        m_total += read.bytes.size();
        // The total counts only notes actually read. For example, with a 100 MB total, 99 MB read
        // so far and a 2 MB file next, the sum reaches 101 MB and the import ends with nothing
        // read kept.
        if (m_total > m_limits.total) {
            throw EAppError(QStringLiteral("要导入的笔记文件合计超过 %1 MB（一次导入的上限；每个文件的上限是 %2 MB），"
                                           "未导入任何笔记。请把文件夹分成几部分，分几次导入。")
                                .arg(megabytes(m_limits.total))
                                .arg(megabytes(m_limits.file)));
        }
        return decodeText(read.bytes);
    }

    void skip(const QString& path, const QString& why)
    {
        // Each skip adds one to the count and one "path：reason" line.
        ++m_result.skipped;
        m_result.reasons << QStringLiteral("%1：%2").arg(shown(path), why);
    }

    NoteImportResult& m_result;
    TransferProgress* m_progress;
    NoteLimits m_limits;
    qint64 m_total = 0;
};

void store(const ImportNode& node, int parent, ImportGroups& groups, Statement& insert, NoteImportResult& result)
{
    // Depth first, with each node's group added before its children, so the id `add` returns
    // serves as their parent. The one prepared statement is reset and bound again for every note.
    const int self = groups.add(parent, node.name);
    if (node.hasNote) {
        insert.reset();
        insert.bindInt64(1, self);
        insert.bind(2, node.note);
        insert.run();
        ++result.notes;
    }
    for (const auto& child : node.children) {
        store(*child, self, groups, insert, result);
    }
}

} // namespace

namespace NoteFiles {

QString SafeName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Drops C0 controls, DEL together with the C1 range 0x80–0x9F, and the characters Windows
        // forbids in names.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || forbidden.contains(c)) {
            continue;
        }
        out += c;
    }
    // Spaces and dots are trimmed at both ends. For example, " ..a:b. " becomes "ab" once the
    // colon is dropped.
    auto trimEnds = [&out] {
        qsizetype b = 0;
        while (b < out.size() && (out[b].isSpace() || out[b] == u'.')) {
            ++b;
        }
        qsizetype e = out.size();
        while (e > b && (out[e - 1].isSpace() || out[e - 1] == u'.')) {
            --e;
        }
        out = out.mid(b, e - b);
    };
    trimEnds();
    // Cut at a character's edge to the byte limit most file systems have room for,
    // with space left for a number and ".txt".
    if (out.toUtf8().size() > kMaxNameBytes) {
        qsizetype bytes = 0;
        qsizetype i = 0;
        while (i < out.size()) {
            // A surrogate pair is kept whole, so a cut never splits one character; such a pair
            // takes four bytes in UTF-8.
            const qsizetype step = out[i].isHighSurrogate() && i + 1 < out.size() ? 2 : 1;
            const qsizetype size = out.mid(i, step).toUtf8().size();
            if (bytes + size > kMaxNameBytes) {
                break;
            }
            bytes += size;
            i += step;
        }
        out.truncate(i);
        // Trimmed again, since the cut may leave a space or a dot at the end.
        trimEnds();
    }
    static const QSet<QString> reserved = [] {
        QSet<QString> names{"con", "prn", "aux", "nul"};
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("com%1").arg(i) << QStringLiteral("lpt%1").arg(i);
        }
        return names;
    }();
    const qsizetype dot = out.indexOf(u'.');
    // The part before the first dot is compared, or the whole name if it has no dot. "con.txt"
    // becomes "con_.txt" and "COM1" becomes "COM1_".
    if (reserved.contains(out.left(dot).toLower())) {
        out.insert(dot < 0 ? out.size() : dot, u'_');
    }
    return out.isEmpty() ? QStringLiteral("未命名") : out;
}

QString NoteFileName(const QString& folderName)
{
    return folderName + QStringLiteral(".txt");
}

} // namespace NoteFiles

NoteExportPlan CollectNotes(int group)
{
    NoteExportPlan plan;
    plan.group = group;
    QHash<int, NoteExportPlan::Group>& groups = plan.groups;
    QList<int> order;
    // Both queries run in one transaction, so groups and notes come from the same state. The first
    // row seen for a group id, and the first text seen for an owner, win.
    DbAccess->Transaction([&](sqlite3* db) {
        Statement rows(db, SqlFormat(Sql::TreeLoad, {QStringLiteral("NoteType")}).toUtf8());
        while (rows.step()) {
            const int self = static_cast<int>(rows.int64(0));
            if (!groups.contains(self)) {
                groups.insert(self, {static_cast<int>(rows.int64(1)), rows.text(2), {}});
                order.append(self);
            }
        }
        Statement text(db, Sql::NoteAll.toUtf8());
        while (text.step()) {
            const int owner = static_cast<int>(text.int64(0));
            if (!plan.notes.contains(owner)) {
                plan.notes.insert(owner, text.text(1));
            }
        }
    });
    // Inserted after loading, so the root entry is always present and is the caption group 0
    // carries.
    groups.insert(0, {0, kRootCaption, {}});
    // As the tree shows them: a group whose parent is gone stands under the root.
    for (int self : order) {
        const int parent = groups[self].parent;
        // Children are listed in the order the query returned the groups. A group that is its own
        // parent, or whose parent was not loaded, hangs under root 0; for example, group 7 with
        // missing parent 99 goes there.
        groups[parent != self && groups.contains(parent) ? parent : 0].children.append(self);
    }
    if (!groups.contains(group)) {
        throw EAppError(QStringLiteral("要导出的分组已不存在。"));
    }
    return plan;
}

namespace {

// A leading dot makes the folder hidden. Only names with this prefix are ever treated as
// leftovers.
const QByteArray kStagingPrefix = ".vornet-halvik-export-";
const char kStagingLock[] = ".lock";

// The staging folders of exports under way, so that the next start finds those
// a kill left behind wherever they were written.
QString stagingListPath()
{
    return AppPath() + QStringLiteral("export-staging.list");
}

// One path per line; empty lines are dropped. A list that cannot be opened reads as empty.
QList<QByteArray> readStagingList()
{
    QFile file(stagingListPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> paths = file.readAll().split('\n');
    paths.removeAll(QByteArray());
    return paths;
}

void writeStagingList(const QList<QByteArray>& paths)
{
    // An empty list removes the file instead of leaving it empty.
    if (paths.isEmpty()) {
        QFile::remove(stagingListPath());
        return;
    }
    // QSaveFile replaces the list only on commit, so an interrupted write keeps the old one.
    // Failures are ignored.
    QSaveFile file(stagingListPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(paths.join('\n') + '\n');
        file.commit();
    }
}

// Whether the staging folder at `path` was left by an export that is no longer
// running: its lock is free. Only our own hidden folders, never a link.
bool isLeftover(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // With no slash, lastIndexOf gives -1, so the whole path is tested.
    if (!path.mid(slash + 1).startsWith(kStagingPrefix)) {
        return false;
    }
    struct stat st
    {
    };
    // lstat means a link never counts as a folder. A folder owned by another user is never
    // removed.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return false;
    }
    const int fd = ::open((path + '/' + kStagingLock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return true; // killed before it took its lock
    }
    // The non-blocking lock succeeds only when no running export holds it; closing the descriptor
    // releases it again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool removeLeftover(const QByteArray& path)
{
    if (!isLeftover(path)) {
        return false;
    }
    return QDir(QFile::decodeName(path)).removeRecursively();
}

// The export's hidden folder inside the destination: made readable by the user
// alone, locked while the export runs, listed until it is gone.
class Staging
{
public:
    explicit Staging(const QString& destination)
    {
        // mkdtemp replaces the X's to make a unique name and creates the folder with mode 0700. On
        // failure m_path stays empty, so isValid reports false.
        QByteArray pattern = QFile::encodeName(QDir(destination).absolutePath()) + '/' + kStagingPrefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        m_path = pattern;
        ::chmod(m_path.constData(), 0700);
        // The lock is created anew and held until the destructor closes it; isLeftover sees a held
        // lock as an export still running.
        m_lock = ::open((m_path + '/' + kStagingLock).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (m_lock >= 0) {
            ::flock(m_lock, LOCK_EX);
        }
        // A path holding a newline would split into two entries of the line-per-path list, so it
        // is left unlisted.
        if (!m_path.contains('\n')) {
            QList<QByteArray> listed = readStagingList();
            listed.append(m_path);
            writeStagingList(listed);
        }
    }
    ~Staging()
    {
        if (m_path.isEmpty()) {
            return;
        }
        // After a successful export, the top folder has already been renamed out, so only the lock
        // file is left here. After a failure, everything written is removed.
        QDir(QFile::decodeName(m_path)).removeRecursively();
        if (m_lock >= 0) {
            ::close(m_lock);
        }
        // Also those that a sweep has removed meanwhile.
        QList<QByteArray> listed;
        for (const QByteArray& path : readStagingList()) {
            struct stat st
            {
            };
            // The rewritten list leaves out this folder, along with any listed folder that no
            // longer exists.
            if (path != m_path && ::lstat(path.constData(), &st) == 0) {
                listed.append(path);
            }
        }
        writeStagingList(listed);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    bool isValid() const
    {
        return !m_path.isEmpty();
    }
    QString filePath(const QString& name) const
    {
        return QFile::decodeName(m_path) + u'/' + name;
    }

private:
    QByteArray m_path;
    int m_lock = -1;
};

} // namespace

void CleanExportLeftovers()
{
    // A listed folder that still exists after the sweep, whose lock is held or whose removal
    // failed, stays listed; a folder that is gone drops out.
    QList<QByteArray> kept;
    for (const QByteArray& path : readStagingList()) {
        removeLeftover(path);
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) == 0) {
            kept.append(path); // still in use
        }
    }
    writeStagingList(kept);
}

NoteExportResult WriteNotes(const NoteExportPlan& plan, const QString& destination, TransferProgress* progress)
{
    const QHash<int, NoteExportPlan::Group>& groups = plan.groups;
    const int group = plan.group;
    if (QFileInfo(destination).isFile()) {
        throw EAppError(QStringLiteral("无法导出到 %1：这是文件，不是文件夹").arg(shown(destination)));
    }
    if (!PrivateFiles::MakeFolders(destination)) {
        throw EAppError(
            QStringLiteral("无法创建文件夹 %1：%2").arg(shown(destination), WriteFailureReason(destination)));
    }
    const QDir into(destination);
    // What a killed export into the same folder left behind goes first.
    for (const QString& name : into.entryList({QFile::decodeName(kStagingPrefix) + u'*'},
                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        removeLeftover(QFile::encodeName(into.filePath(name)));
    }
    const QString wanted = NoteFiles::SafeName(groups[group].name);
    QString finalName = wanted;
    // The first free name in the destination: "Name", then "Name (2)", and so on.
    for (int n = 2; QFileInfo::exists(into.filePath(finalName)); ++n) {
        finalName = QStringLiteral("%1 (%2)").arg(wanted).arg(n);
    }
    // Written apart first and moved into place whole, so that a failure leaves
    // nothing half-written behind.
    const Staging staging(destination);
    if (!staging.isValid()) {
        throw EAppError(QStringLiteral("无法在 %1 中写入：%2")
                            .arg(shown(destination), WriteFailureReason(into.filePath(finalName))));
    }
    NoteExportResult result;
    struct Pending
    {
        int group;
        QString path;
        QString name;
    };
    const QString top = staging.filePath(finalName);
    // `walk` is used as a stack, so folders are written depth first, with the last child first.
    QList<Pending> walk{{group, top, finalName}};
    const qsizetype total = groups.size();
    while (!walk.isEmpty()) {
        const Pending at = walk.takeLast();
        makeFolder(at.path);
        ++result.groups;
        FolderNames names;
        // The folder's note file name is taken first, so a child group whose safe name clashes
        // with it gets the next "(n)"; the case-insensitive clash checks are per folder.
        const QString noteFile = names.take(NoteFiles::NoteFileName(at.name));
        // Empty notes are not written, and only written notes are counted.
        if (const auto note = plan.notes.constFind(at.group); note != plan.notes.constEnd() && !note->isEmpty()) {
            writeFile(at.path + u'/' + noteFile, *note);
            ++result.notes;
        }
        for (int child : groups[at.group].children) {
            const QString name = names.take(NoteFiles::SafeName(groups[child].name));
            walk.append({child, at.path + u'/' + name, name});
        }
        if (progress) {
            progress->Set(result.groups, total);
        }
        CheckProgress(progress);
    }
    result.folder = into.filePath(finalName);
    // The whole tree moves into the destination with one rename. The staging folder sits inside
    // the destination, so both paths are on one file system.
    if (!QDir().rename(top, result.folder)) {
        throw EAppError(
            QStringLiteral("无法创建文件夹 %1：%2").arg(shown(result.folder), WriteFailureReason(result.folder)));
    }
    return result;
}

NoteExportResult ExportNotes(int group, const QString& destination)
{
    return WriteNotes(CollectNotes(group), destination);
}

QString NoteExportSummary(const NoteExportResult& r)
{
    return QStringLiteral("笔记导出完成：%1 个分组、%2 篇笔记已写入 %3")
        .arg(r.groups)
        .arg(r.notes)
        .arg(shown(r.folder));
}

NoteFolderRead ReadNoteFolder(const QByteArray& folder, TransferProgress* progress, const NoteLimits& limits)
{
    const UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a permission error is named as such; any other failure to open is reported as the
        // folder not being found.
        if (errno == EACCES) {
            throw EAppError(QStringLiteral("无法读取文件夹 %1：没有读取权限").arg(ImportFile::Shown(folder)));
        }
        throw EAppError(QStringLiteral("找不到文件夹 %1").arg(ImportFile::Shown(folder)));
    }
    NoteFolderRead read;
    // Named as the folder is, links resolved: "." and "/" have no name of their own.
    char resolved[PATH_MAX];
    // realpath resolves "." and links to a real path. For "/" the last component is empty, so the
    // root gets the default name; a name that cannot be decoded gets it too.
    const QByteArray real = ::realpath(folder.constData(), resolved) ? QByteArray(resolved) : folder;
    const QByteArray last = real.mid(real.lastIndexOf('/') + 1);
    read.root.name =
        last.isEmpty() ? QStringLiteral("未命名") : ImportFile::DecodeName(last).value_or(QStringLiteral("未命名"));
    // The walk starts at depth 0, with an empty shown path, so the reasons give paths relative to
    // the folder.
    FolderReader(read.result, progress, limits).read(fd.get(), QString(), read.root, 0);
    return read;
}

NoteImportResult StoreNotes(const NoteFolderRead& read, int group)
{
    // Starts from the read's skip count and reasons, then adds what is stored.
    NoteImportResult result = read.result;
    DbAccess->Transaction([&](sqlite3* db) {
        ImportGroups groups(db, QStringLiteral("NoteType"), kRootCaption);
        if (!groups.exists(group)) {
            throw EAppError(QStringLiteral("要导入到的分组已不存在。"));
        }
        Statement insert(db, Sql::NoteImport.toUtf8());
        // The read's root is itself added as a new group under `group`, and the whole tree goes
        // below it.
        store(read.root, group, groups, insert, result);
        result.groups = groups.added();
    });
    return result;
}

NoteImportResult ImportNotes(const QString& folder, int group)
{
    return StoreNotes(ReadNoteFolder(QFile::encodeName(folder)), group);
}

QString NoteImportSummary(const NoteImportResult& r)
{
    QString text = QStringLiteral("笔记导入完成：新建 %1 个分组，导入 %2 篇笔记；跳过 %3 个文件。")
                       .arg(r.groups)
                       .arg(r.notes)
                       .arg(r.skipped);
    // Each one named, with why; a long list is cut short.
    constexpr qsizetype kShown = 10;
    // At most ten reasons are listed. With 13, the last three are summed up as a count.
    for (qsizetype i = 0; i < std::min(kShown, r.reasons.size()); ++i) {
        text += u'\n' + r.reasons[i];
    }
    if (r.reasons.size() > kShown) {
        text += QStringLiteral("\n……另有 %1 个").arg(r.reasons.size() - kShown);
    }
    return text;
}
