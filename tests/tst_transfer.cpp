// Bookmarks and notes in and out: the bookmark file reader and writer against
// each browser's layout and bad input, imports into the database (skips, merges,
// all or nothing), round trips, and the menu commands.
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Exceptions.h"
#include "base/FileDialogs.h"
#include "desktop/SingleInstance.h"
#include "frame/CommandLine.h"
#include "frame/TFormMain.h"
#include "groups/TZentTree.h"
#include "notes/NotesTab.h"
#include "store/BookmarkFile.h"
#include "store/BookmarkTransfer.h"
#include "store/ImportFile.h"
#include "store/NoteTransfer.h"
#include "store/TConfig.h"
#include "store/TDbAccess.h"
#include "store/TNote.h"
#include "store/TransferProgress.h"
#include "urls/UrlsTab.h"
#include "widgets/TZentDBGrid.h"

#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; callers that must tell them apart check existence separately.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fixture files live in the bookmarks folder under the test data folder that the build names in
// VH_TEST_DATA.
QByteArray fixture(const QString& name)
{
    return fileBytes(QStringLiteral(VH_TEST_DATA "/bookmarks/") + name);
}

// One line per folder ("路径/") and per link ("路径|标题|网址|说明").
void describe(const BookmarkFolder& folder, const QString& path, QStringList& out)
{
    // Links come before subfolders, each in the parser's own order and not sorted, so the expected
    // lists in the layout tests follow the document's order. A link at the root gets an empty path
    // and so starts with '|'; an empty remark leaves the line ending in '|'.
    for (const BookmarkLink& link : folder.links) {
        out << path + u'|' + link.title + u'|' + link.url + u'|' + link.remark;
    }
    // The folder's own line is written before its contents, and its path always ends in '/'. For
    // example, folder 学习 inside 书签栏 gives "书签栏/学习/" and then that folder's links prefixed with it.
    for (const BookmarkFolder& sub : folder.folders) {
        out << path + sub.name + u'/';
        describe(sub, path + sub.name + u'/', out);
    }
}

// Starts with an empty path, so the root folder itself has no line and only its contents are
// listed.
QStringList describe(const BookmarkFolder& root)
{
    QStringList out;
    describe(root, QString(), out);
    return out;
}

// Decoding picks the character set from the raw bytes before parsing; errors from either step
// reach the caller as EAppError, which badInput compares against the expected message.
QStringList read(const QByteArray& bytes)
{
    return describe(BookmarkFile::Parse(BookmarkFile::Decode(bytes)));
}

// The URL groups by path and every address with its group's path, sorted.
QStringList urlDump()
{
    // Maps each group's own index to its parent index and caption, so paths can be built by
    // walking upwards.
    QHash<int, QPair<int, QString>> groups;
    DbAccess->OpenQuery(QStringLiteral("select SelfIndex,ParentIndex,TypeName from IEType"));
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        groups.insert(q.value(0).toInt(), {q.value(1).toInt(), q.value(2).toString()});
    }
    // Walks from a group to the root, putting each caption in front. For example, group 2 "周报"
    // with parent 1 "工作" with parent 0 gives "工作/周报/". The walk also stops at a parent that is not
    // in the table, so a group whose parent was deleted, or an address in a group that no longer
    // exists, shows under the root. bookmarkRoundTrip relies on this.
    auto path = [&](int group) {
        QString p;
        for (int g = group; g != 0 && groups.contains(g); g = groups[g].first) {
            p = groups[g].second + u'/' + p;
        }
        return p;
    };
    QStringList out;
    // Every group gets a line of its own, so groups with no addresses still show in the dump.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        out << path(it.key());
    }
    DbAccess->OpenQuery(QStringLiteral("select TypeID,IEName,IEUrl,ReMark from IE"));
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        // An address at the root (TypeID 0) has an empty path, so its line starts with '|', as in
        // describe.
        out << path(q.value(0).toInt()) + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() + u'|' +
                   q.value(3).toString();
    }
    // Sorting removes the hash's iteration order and the query's row order, so two dumps compare
    // equal only by content.
    out.sort();
    return out;
}

// Wraps entries in one top-level list. The default head is the standard doctype line, and a test
// can pass another head to leave it out.
QByteArray bookmarkFile(const QByteArray& body, const QByteArray& head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n")
{
    return head + "<DL><p>\n" + body + "\n</DL><p>\n";
}

// Every file and folder under a folder, relative, with each file's text.
QStringList folderDump(const QString& top)
{
    QStringList out;
    // Hidden entries are included so that leftover staging folders or dot files would show up, and
    // Subdirectories makes the walk recursive.
    QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(top).relativeFilePath(path);
        // A folder is marked by a trailing '/'; a file shows with its whole content decoded as
        // UTF-8 after " = ".
        out << (it.fileInfo().isDir() ? rel + u'/' : rel + QStringLiteral(" = ") + QString::fromUtf8(fileBytes(path)));
    }
    out.sort();
    return out;
}

// The note groups by path, each with its note when it has one, sorted.
QStringList noteDump()
{
    // Built like urlDump, but over the note groups.
    QHash<int, QPair<int, QString>> groups;
    DbAccess->OpenQuery(QStringLiteral("select SelfIndex,ParentIndex,TypeName from NoteType"));
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        groups.insert(q.value(0).toInt(), {q.value(1).toInt(), q.value(2).toString()});
    }
    auto path = [&](int group) {
        QString p;
        // The same upward walk as in urlDump; a missing parent ends the path at the root.
        for (int g = group; g != 0 && groups.contains(g); g = groups[g].first) {
            p = groups[g].second + u'/' + p;
        }
        return p;
    };
    // One note per group. If a group had two notes, the later row read would replace the earlier
    // one here.
    QHash<int, QString> notes;
    DbAccess->OpenQuery(QStringLiteral("select TypeID,ReMark from NoteBook"));
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        // A note stored at the root has TypeID 0, which is never a group index, so it does not
        // appear in this dump.
        notes.insert(q.value(0).toInt(), q.value(1).toString());
    }
    QStringList out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // Groups without a note show only their path; a group with a note shows " = " and its
        // text.
        out << path(it.key()) + (notes.contains(it.key()) ? QStringLiteral(" = ") + notes[it.key()] : QString());
    }
    out.sort();
    return out;
}

// Sets fields on the shared NoteStore before AddNote, so each call overwrites what the previous
// call left there.
void addNote(int group, const QString& text)
{
    NoteStore.TypeID = group;
    NoteStore.ReMark = text;
    NoteStore.AddNote();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // Creates any missing parent folders first, so a test can write straight into a nested path
    // such as "sub/deeper/readme".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure, and qFatal stops the whole test run instead of letting a
    // later comparison fail for an unclear reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write a test file");
    }
}

} // namespace

// A QtTest case: each private slot runs as a test, and each one ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestTransfer : public QObject
{
    Q_OBJECT

private slots:
    void browserLayouts_data();
    void browserLayouts();
    void badInput_data();
    void badInput();
    void refusedAddresses();
    void importSkipsMergesAndNumbers();
    void importIsAllOrNothing();
    void bookmarkRoundTrip();
    void exportOneGroup();
    void bookmarkMenu();
    void safeNames_data();
    void safeNames();
    void notesOutAndBackIn();
    void importAnyTextFolder();
    void noteTransferFailures();
    void noteMenu();
    void commandLineParse_data();
    void commandLineParse();
    void commandLineRuns();
    void commandLinePassword();
    void notFilesRefused_data();
    void notFilesRefused();
    void limitsCountWhatIsRead();
    void notesTotalLimit();
    void nonUtf8Names();
    void longLineLinear();
    void menuRunsOffThreadAndCancels_data();
    void menuRunsOffThreadAndCancels();
    void killedExportCleaned_data();
    void killedExportCleaned();
};

void TestTransfer::browserLayouts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // Expected lines follow the file's order. Script, "place:" and data addresses are still kept
    // at this stage: the parser keeps them, and only the import refuses them.
    QTest::newRow("firefox") << "firefox.html"
                             << QStringList{"|起始页|https://www.example.com/start|",
                                            "书签工具栏/",
                                            "书签工具栏/|小书签|javascript:void(document.title)|",
                                            "书签工具栏/|新闻|https://news.example.org/|",
                                            "工作/",
                                            "工作/|周报 & 月报|https://example.com/report?a=1&b=2|每周五交\n抄送组长",
                                            "工作/|最近使用的书签|place:sort=8&maxResults=10|",
                                            "其他书签/",
                                            "其他书签/|Example <Net>|https://example.net/|两行说明\n第二行"};
    QTest::newRow("chromium") << "chromium.html"
                              << QStringList{"书签栏/",
                                             "书签栏/|示例网站|https://www.example.cn/|",
                                             "书签栏/|数据地址|data:text/html,<b>hi</b>|",
                                             "书签栏/学习/",
                                             "书签栏/学习/|C++ 文档|https://docs.example.com/cpp|",
                                             "其他书签/",
                                             "其他书签/|Quote's 中文|https://example.com/?q=\"x\"|"};
    QTest::newRow("safari") << "safari.html"
                            << QStringList{"|顶层链接|https://top.example.com/|", "收藏夹/",
                                           "收藏夹/|Apple|https://www.apple.example/|", "阅读列表/",
                                           "阅读列表/|一篇文章|https://blog.example.com/post/1|稍后阅读"};
    // Written in the Chinese Windows page with no charset named, tags in both cases.
    QTest::newRow("legacy, GBK without meta") << "legacy_gbk.html"
                                              << QStringList{"|未加引号|http://unquoted.example.com/|旧式说明", "链接/",
                                                             "链接/|中文网站|http://www.example.com.cn/|"};
}

void TestTransfer::browserLayouts()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QCOMPARE(read(fixture(file)), expected);
}

void TestTransfer::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");

    const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    // The half-written last tag is dropped and the complete link before it survives.
    QTest::newRow("cut inside a tag") << doctype + "<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n<DT><A HR"
                                      << QStringList{"|A|http://a/|"} << QString();
    // A link whose address never ends is dropped rather than kept with a partial address.
    QTest::newRow("cut inside a value") << doctype + "<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n<DT><A HREF=\"http://b"
                                        << QStringList{"|A|http://a/|"} << QString();
    // A title cut off by the end of the file is still kept, together with the folder it sits in.
    QTest::newRow("cut inside a title") << doctype + "<DL><DT><H3>F</H3><DL><DT><A HREF=\"http://a/\">Tit"
                                        << QStringList{"F/", "F/|Tit|http://a/|"} << QString();
    // The unclosed quote on the first address does not swallow the next entry: both A and B come
    // out with their own addresses.
    QTest::newRow("quote left open") << bookmarkFile("<DT><A HREF=\"http://a/>A</A>\n<DT><A HREF=\"http://b/\">B</A>")
                                     << QStringList{"|A|http://a/|", "|B|http://b/|"} << QString();
    // Titles end at the next tag or line end, the <DD> remark joins the link before it, and a list
    // that is never closed makes G a child of F.
    QTest::newRow("no closing tags") << bookmarkFile("<DT><H3>F\n<DL><p>\n<DT><A HREF='http://a/'>A\n<DD>d\n"
                                                     "<DT><H3>G</H3>\n<DL>\n<DT><A HREF=http://b/>B")
                                     << QStringList{"F/", "F/|A|http://a/|d", "F/G/", "F/G/|B|http://b/|"} << QString();
    // A bare '<' stays as text and inline <b> tags are removed but their text is kept. The extra
    // closing lists cannot climb above the root, so B still lands at the top.
    QTest::newRow("stray markup") << bookmarkFile("<DT><A HREF=\"http://a/\">1 < 2 <b>bold</b></A> </DL></DL></DL>"
                                                  "<DT><A HREF=\"http://b/\">B</A>")
                                  << QStringList{"|1 < 2 bold|http://a/|", "|B|http://b/|"} << QString();
    // From the expected string: named and numeric references decode, with or without the final
    // ';'. Unknown names and "&#;" stay literal. Code points that are zero, a lone surrogate or
    // out of range become U+FFFD. In the address, "&copy=3" is kept as written while "&amp;"
    // decodes.
    QTest::newRow("entities") << bookmarkFile("<DT><A HREF=\"http://a/?x=1&amp;y=2&copy=3\">&copy;&#169;&#xA9;&#XA9"
                                              " &bogus; &amp &#0; &#xD800; &#99999999; &#; &lt;&gt;&quot;&apos;"
                                              "&nbsp;&hellip;</A>")
                              << QStringList{QStringLiteral("|©©©© &bogus; & \uFFFD \uFFFD \uFFFD &#; <>\"'\u00A0…|"
                                                            "http://a/?x=1&y=2&copy=3|")}
                              << QString();
    // Leading and trailing layout blanks go and a line break with its indentation becomes one
    // space, but the doubled space written inside the title and the space written as &#32; stay.
    // In the remark, the outer blanks are trimmed and CRLF becomes a plain newline.
    QTest::newRow("layout blanks go, written ones stay")
        << bookmarkFile("<DT><A HREF=\" http://a/ \">\n   two  words\n   on lines &#32;</A>\n<DD>  line 1\r\nline 2  ")
        << QStringList{"|two  words on lines  |http://a/|line 1\nline 2"} << QString();
    // The bytes are produced by a GB18030 encoder while the meta tag names gbk, so the decoder has
    // to accept that label for the bytes it is given.
    QStringEncoder gbk("GB18030");
    QTest::newRow("GBK named in meta") << QByteArray(gbk(QStringLiteral(
                                              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gbk\">\n"
                                              "<DL><DT><A HREF=\"http://a/\">中文标题</A></DL>")))
                                       << QStringList{"|中文标题|http://a/|"} << QString();
    QStringEncoder big5("Big5");
    QTest::newRow("Big5 named in meta") << QByteArray(big5(QStringLiteral(
                                               "<meta charset='big5'><DL><DT><A HREF=\"http://a/\">繁體</A></DL>")))
                                        << QStringList{"|繁體|http://a/|"} << QString();
    // With a byte order mark, the decoder follows the mark.
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF" + bookmarkFile("<DT><A HREF=\"http://a/\">中</A>")
                                << QStringList{"|中|http://a/|"} << QString();
    // This input has neither doctype nor meta, so it is accepted only because of the UTF-16 mark
    // and the list markup.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 mark") << QByteArray(utf16(QStringLiteral("<DL><DT><A HREF=\"http://a/\">中</A></DL>")))
                                 << QStringList{"|中|http://a/|"} << QString();
    // A charset the decoder does not know fails with the charset's name in the message instead of
    // guessing, so the invalid byte in the title is never decoded.
    QTest::newRow("unknown charset") << QByteArray(
                                            "<meta charset=\"x-nonsense\"><DL><DT><A HREF=\"http://a/\">\xFF</A>")
                                     << QStringList() << QStringLiteral("无法识别书签文件的字符集“x-nonsense”。");
    // Text with markup but no bookmark list is refused with the same message as an empty file.
    QTest::newRow("not a bookmark file") << QByteArray("just some text\nwith <b>markup</b>") << QStringList()
                                         << QStringLiteral("这不是书签文件：书签文件是浏览器导出的 HTML 文件。");
    QTest::newRow("empty file") << QByteArray() << QStringList()
                                << QStringLiteral("这不是书签文件：书签文件是浏览器导出的 HTML 文件。");
    // Far deeper than any real file: read without exhausting the stack.
    QByteArray deep = doctype;
    // 5000 nested folders; the expected list stays empty because badInput checks this row
    // separately.
    for (int i = 0; i < 5000; ++i) {
        deep += "<DT><H3>d</H3><DL>";
    }
    deep += "<DT><A HREF=\"http://deep/\">deep</A>";
    QTest::newRow("nesting without end") << deep << QStringList() << QString();
}

void TestTransfer::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    try {
        const QStringList got = read(bytes);
        QVERIFY2(error.isEmpty(), "no error raised");
        // For the deep row only the result's shape is checked: the one link is still found, and
        // its line has at most 210 slashes. That bounds how deep the kept folder path may be while
        // the link itself is not lost.
        if (QByteArray(QTest::currentDataTag()) == "nesting without end") {
            const QStringList links = got.filter(QStringLiteral("|deep|http://deep/|"));
            QCOMPARE(links.size(), 1);
            QVERIFY(links.first().count(u'/') <= 210);
            return;
        }
        QCOMPARE(got, expected);
    } catch (const EAppError& e) {
        QCOMPARE(e.Message(), error);
    }
}

void TestTransfer::refusedAddresses()
{
    // The refused forms show that the scheme is matched without regard to case, after leading
    // blanks or control characters, and with a tab inside the scheme name ignored.
    const QStringList refused{"javascript:alert(1)", "  JavaScript:alert(1)",   "java\tscript:x",
                              "\x01javascript:x",    "data:text/html,<script>", "DATA:image/png;base64,AA",
                              "vbscript:msgbox"};
    for (const QString& url : refused) {
        QVERIFY2(BookmarkFile::IsRefusedUrl(url), qPrintable(url));
    }
    // Kept forms show that only the scheme position counts: "javascript" in a path, "data" in a
    // host, an unrelated scheme, a file address and a bare host name all pass.
    const QStringList kept{"https://example.com/javascript:x",
                           "http://data.example/",
                           "javascripts.example.com",
                           "place:sort=8",
                           "file:///home/a.html",
                           "www.example.com"};
    for (const QString& url : kept) {
        QVERIFY2(!BookmarkFile::IsRefusedUrl(url), qPrintable(url));
    }
}

void TestTransfer::importSkipsMergesAndNumbers()
{
    TestEnv env;
    // The tree before import: 工作 (1) holds 周报 (2), 学习 (3) is top-level, 工作 holds one saved
    // address, and one more address is at the root.
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("工作"));
    addGroup(QStringLiteral("IEType"), 2, 1, QStringLiteral("周报"));
    addGroup(QStringLiteral("IEType"), 3, 0, QStringLiteral("学习"));
    addUrl(1, "http://saved/", "已有");
    addUrl(0, "http://elsewhere/", "别组");
    // Into 工作: its 周报 is reused; 学习 is taken elsewhere in the tree and 全部 by
    // the root, so both are numbered; two 新 folders side by side become one.
    const BookmarkImportResult r = ImportBookmarks(
        BookmarkFile::Parse(QStringLiteral("<DL><DT><A HREF=\"http://saved/\">again</A>"
                                           "<DT><A HREF=\"http://elsewhere/\">here new</A>"
                                           "<DT><A HREF=\"http://new/\">n</A><DT><A HREF=\"http://new/\">n2</A>"
                                           "<DT><A HREF=\"javascript:x\">js</A><DT><A>no address</A>"
                                           "<DT><A HREF=\"  \">blank</A>"
                                           "<DT><H3>周报</H3><DL><DT><A HREF=\"http://w/\">w</A></DL>"
                                           "<DT><H3>学习</H3><DL><DT><A HREF=\"http://s/\">s</A></DL>"
                                           "<DT><H3>全部</H3><DL></DL>"
                                           "<DT><H3>新</H3><DL><DT><A HREF=\"http://x/\">x</A></DL>"
                                           "<DT><H3>新</H3><DL><DT><A HREF=\"http://x/\">x</A></DL></DL>")),
        1);
    QCOMPARE(r.added, 5);
    QCOMPARE(r.skipped, 3);
    // Refused: the javascript address, the link with no HREF, and the address made only of blanks.
    QCOMPARE(r.refused, 3);
    // New groups: 学习 (2), 全部 (2) and one 新. 周报 is reused because it already exists under 工作.
    QCOMPARE(r.groups, 3);
    QStringList expected{"工作/",
                         "工作/|here new|http://elsewhere/|",
                         "工作/|n|http://new/|",
                         "工作/|已有|http://saved/|",
                         "工作/全部 (2)/",
                         "工作/周报/",
                         "工作/周报/|w|http://w/|",
                         "工作/学习 (2)/",
                         "工作/学习 (2)/|s|http://s/|",
                         "工作/新/",
                         "工作/新/|x|http://x/|",
                         "学习/",
                         "|别组|http://elsewhere/|"};
    expected.sort();
    QCOMPARE(urlDump(), expected);
    // The summary repeats the four counts in the order added, skipped, refused, new groups.
    QCOMPARE(ImportSummary(r), QStringLiteral("书签导入完成：新增 5 个网址，跳过 3 个已保存的网址，拒绝 3 "
                                              "个不能保存的地址（javascript:、data: 或空地址）；新建 3 个分组。"));
    // The same file again adds nothing.
    QCOMPARE(ImportBookmarks(BookmarkFile::Parse(QStringLiteral("<DL><DT><H3>周报</H3><DL>"
                                                                "<DT><A HREF=\"http://w/\">w</A></DL></DL>")),
                             1)
                 .added,
             0);
}

void TestTransfer::importIsAllOrNothing()
{
    TestEnv env;
    addUrl(0, "http://before/", "before");
    ExecSQL(QStringLiteral("create trigger boom before insert on IE when new.IEUrl='http://fail/' "
                           "begin select raise(abort,'boom'); end"));
    const QStringList before = urlDump();
    const BookmarkFolder tree =
        BookmarkFile::Parse(QStringLiteral("<DL><DT><H3>F</H3><DL><DT><A HREF=\"http://ok/\">ok</A></DL>"
                                           "<DT><H3>G</H3><DL><DT><A HREF=\"http://fail/\">fail</A></DL></DL>"));
    QVERIFY_THROWS_EXCEPTION(EDBException, ImportBookmarks(tree, 0));
    // An unchanged dump shows the group F and its address were rolled back along with the failing
    // one.
    QCOMPARE(urlDump(), before);
    // An unreadable file is reported before anything is written.
    try {
        // A missing file must fail while the file is being read, before any database work begins.
        ImportBookmarkFile(env.file(QStringLiteral("missing.html")), 0);
        QFAIL("no error raised");
    } catch (const EAppError& e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("无法打开书签文件 %1：文件不存在").arg(env.file(QStringLiteral("missing.html"))));
    }
    QCOMPARE(urlDump(), before);
}

void TestTransfer::bookmarkRoundTrip()
{
    TestEnv env;
    // Captions with outer spaces and markup characters, an empty group, a group whose parent 99
    // does not exist, and an address in group 7, which does not exist, all have to come back
    // exactly.
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral(" 前后空格 "));
    addGroup(QStringLiteral("IEType"), 2, 1, QStringLiteral("A & <B> \"C\" 'D'"));
    addGroup(QStringLiteral("IEType"), 3, 2, QStringLiteral("深一层"));
    addGroup(QStringLiteral("IEType"), 4, 0, QStringLiteral("空组"));
    addGroup(QStringLiteral("IEType"), 5, 99, QStringLiteral("父组已删"));
    addUrl(0, "http://root/?a=1&b=2", "根下", "第一行\n第二行\r\n\t缩进  ");
    addUrl(1, " http://blanks/ ", "  标题两边空格  ", " 备注 ");
    addUrl(2, "http://x/\"<>", "&amp; 原样", "<DD> 不是标签");
    addUrl(3, "https://例子.中国/路径", "", "");
    addUrl(7, "http://orphan/", "组已不在", "");
    const QStringList before = urlDump();
    const QString path = env.file(QStringLiteral("out.html"));
    const BookmarkExportResult written = ExportBookmarkFile(path, 0);
    // All five groups are written, including the empty one and the one with a missing parent, and
    // all five addresses, including the one whose group is gone.
    QCOMPARE(written.groups, 5);
    QCOMPARE(written.links, 5);
    // Empties both the address and group tables, so the import below rebuilds everything from the
    // file alone.
    ExecSQL(QStringLiteral("delete from IE@#@delete from IEType"));
    ImportBookmarkFile(path, 0);
    // A group whose parent was gone, and the address of a group that was gone,
    // come back under the root, where the tree showed them.
    QCOMPARE(urlDump(), before);
    // Each entry on one line, as line-based readers want.
    const QByteArray text = fileBytes(path);
    QVERIFY(text.startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
    QVERIFY(text.contains("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"));
    // The expected ADD_DATE is computed the same way the export must compute it: seconds since the
    // epoch for a local date and time.
    const QByteArray date = QByteArray::number(QDateTime(QDate(2024, 3, 15), QTime(9, 30)).toSecsSinceEpoch());
    // The '&' in the address is written as "&amp;" so the reader decodes it back to the original
    // query.
    QVERIFY(text.contains("<DT><A HREF=\"http://root/?a=1&amp;b=2\" ADD_DATE=\"" + date + "\">根下</A>\n"));
    // Newline, carriage return, tab and the trailing blanks of the remark are written as numeric
    // references. This keeps the entry on one line and stops a reader that trims blanks from
    // losing them.
    QVERIFY(text.contains("<DD>第一行&#10;第二行&#13;&#10;&#9;缩进&#32;&#32;\n"));
}

void TestTransfer::exportOneGroup()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("甲"));
    addGroup(QStringLiteral("IEType"), 2, 1, QStringLiteral("乙"));
    addGroup(QStringLiteral("IEType"), 3, 0, QStringLiteral("丙"));
    addUrl(0, "http://root/", "r");
    addUrl(2, "http://b/", "b");
    addUrl(3, "http://c/", "c");
    // Exporting group 1 makes that group the top folder and includes only its subtree; the root
    // address and the separate group 丙 are left out.
    QCOMPARE(describe(ExportBookmarks(1)), (QStringList{"甲/", "甲/乙/", "甲/乙/|b|http://b/|"}));
}

void TestTransfer::bookmarkMenu()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("工作"));
    TFormMain window;
    window.show();
    // ts1 is the address tab, and pmIEType is the pop-up menu of its group tree.
    UrlsTab* tab = window.ts1;
    QStringList texts;
    for (QAction* a : tab->pmIEType->actions()) {
        texts << a->text();
    }
    QVERIFY(texts.contains(QStringLiteral("导入书签…")));
    QVERIFY(texts.contains(QStringLiteral("导出书签…")));

    QFile file(env.file(QStringLiteral("in.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixture(QStringLiteral("chromium.html")));
    file.close();
    // The tree's top item stands for the root; its first child is the 工作 group seeded above.
    QTreeWidgetItem* work = tab->tvIE->topLevelItem(0)->child(0);
    tab->tvIE->setCurrentItem(work);
    // Scripts the answer of the next file dialog, so triggering the action runs without user
    // input.
    FileDialogs::setNextFileName(file.fileName());
    tab->NImportIE->trigger();
    // From the fixture: three web addresses are added, the data: address is refused, and 书签栏, 学习
    // and 其他书签 become three new groups.
    QCOMPARE(env.messages.texts().last(),
             QStringLiteral("书签导入完成：新增 3 个网址，跳过 0 个已保存的网址，拒绝 1 个不能保存的地址"
                            "（javascript:、data: 或空地址）；新建 3 个分组。"));
    // The new groups show at once under the group imported into, which is shown.
    work = tab->tvIE->currentItem();
    QCOMPARE(work->text(0), QStringLiteral("工作"));
    QCOMPARE(work->childCount(), 2);
    QCOMPARE(work->child(0)->text(0), QStringLiteral("书签栏"));
    QCOMPARE(work->child(0)->child(0)->text(0), QStringLiteral("学习"));
    // The grid lists only the current group's own addresses, and 工作 got none directly; the new
    // ones are inside its subgroups.
    QCOMPARE(tab->DBGrid1->model()->rowCount(), 0);

    // Export of the selected group; a name without an ending gets ".html".
    tab->tvIE->setCurrentItem(work->child(0));
    FileDialogs::setNextFileName(env.file(QStringLiteral("out")));
    tab->NExportIE->trigger();
    // Counts cover only the selected subtree: 书签栏 and 学习, and one address in each.
    QCOMPARE(env.messages.texts().last(),
             QStringLiteral("书签导出完成：2 个分组、2 个网址已写入 ") + env.file(QStringLiteral("out.html")));
    QCOMPARE(read(fileBytes(env.file(QStringLiteral("out.html")))),
             (QStringList{"书签栏/", "书签栏/|示例网站|https://www.example.cn/|", "书签栏/学习/",
                          "书签栏/学习/|C++ 文档|https://docs.example.com/cpp|"}));

    // An older file is replaced only on Yes.
    writeBytes(env.file(QStringLiteral("old.html")), "older");
    FileDialogs::setNextFileName(env.file(QStringLiteral("old.html")));
    tab->NExportIE->trigger();
    // An existing file leads to a question. The test's message stub does not answer Yes here, so
    // the export stops and the file keeps its old bytes.
    QCOMPARE(env.messages.texts().last(),
             QStringLiteral("文件“%1”已存在，要替换它吗？").arg(env.file(QStringLiteral("old.html"))));
    QCOMPARE(fileBytes(env.file(QStringLiteral("old.html"))), QByteArray("older"));
    // Makes the next question answer Yes; the same export then replaces the file.
    env.messages.answer(true);
    FileDialogs::setNextFileName(env.file(QStringLiteral("old.html")));
    tab->NExportIE->trigger();
    QVERIFY(fileBytes(env.file(QStringLiteral("old.html"))).startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));

    // A cancelled dialog does nothing.
    const int boxes = static_cast<int>(env.messages.boxes().size());
    // An empty name stands for a cancelled dialog; the count of shown boxes proves that nothing
    // was reported either.
    FileDialogs::setNextFileName(QString());
    tab->NImportIE->trigger();
    QCOMPARE(env.messages.boxes().size(), boxes);
}

void TestTransfer::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    // Characters that file systems reject in names are removed, not replaced.
    QTest::newRow("forbidden marks") << "a/b\\c:d*e?f\"g<h>i|j"
                                     << "abcdefghij";
    QTest::newRow("controls") << "\x01tab\there\x7F"
                              << "tabhere";
    // Dots and blanks at either end are removed, repeatedly, until a real character is reached.
    QTest::newRow("edge dots and blanks") << " . 名字. . "
                                          << "名字";
    QTest::newRow("hidden") << ".config"
                            << "config";
    // Reserved device names get '_' added after the stem, in any letter case and before any
    // ending, as "nul.txt" shows.
    QTest::newRow("device") << "CON"
                            << "CON_";
    QTest::newRow("device with ending") << "nul.txt"
                                        << "nul_.txt";
    QTest::newRow("device numbered") << "Lpt9"
                                     << "Lpt9_";
    // Only device numbers from 1 to 9 are reserved, so COM10 is left alone.
    QTest::newRow("not a device") << "COM10"
                                  << "COM10";
    // When nothing is left after removal, a fixed placeholder name is used.
    QTest::newRow("nothing left") << "?*."
                                  << "未命名";
    QTest::newRow("empty") << ""
                           << "未命名";
    // Each of these characters is 3 bytes in UTF-8: 66 give 198 bytes, and a 67th would make 201,
    // past the 200-byte bound checked below.
    QTest::newRow("long, cut at a character") << QString(70, QChar(0x4E2D)) << QString(66, QChar(0x4E2D));
    // The 'a' is 1 byte and each emoji is 4 bytes in UTF-8: 1 + 49×4 = 197, while a 50th would
    // make 201. The cut falls between whole characters, never inside a surrogate pair.
    QTest::newRow("long, a pair kept whole") << QStringLiteral("a") + QString::fromUcs4(U"😀").repeated(60)
                                             << QStringLiteral("a") + QString::fromUcs4(U"😀").repeated(49);
}

void TestTransfer::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(NoteFiles::SafeName(name), safe);
    QVERIFY(NoteFiles::SafeName(name).toUtf8().size() <= 200);
}

void TestTransfer::notesOutAndBackIn()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("工作"));
    addGroup(QStringLiteral("NoteType"), 2, 1, QStringLiteral("周报"));
    // The note of 工作 is written as 工作.txt inside the 工作 folder, so a subgroup with that same name
    // collides with the file and gets a number.
    addGroup(QStringLiteral("NoteType"), 3, 1, QStringLiteral("工作.txt")); // beside the note file
    addGroup(QStringLiteral("NoteType"), 4, 0, QStringLiteral("a?"));
    // "a?" and "A*" both become a bare letter, and names differing only in case count as the same,
    // so the second becomes "A (2)".
    addGroup(QStringLiteral("NoteType"), 5, 0, QStringLiteral("A*")); // the same name where case is ignored
    addGroup(QStringLiteral("NoteType"), 6, 0, QStringLiteral("空"));
    addNote(0, QStringLiteral("根的笔记"));
    addNote(1, QStringLiteral("第一行\n'引号' \"双引号\"\n\n"));
    addNote(2, QStringLiteral("周五"));
    addNote(3, QStringLiteral("不是笔记文件"));
    // An empty note writes no file, which is why four notes are counted and not five.
    addNote(5, QString());
    const QString out = env.file(QStringLiteral("out"));
    const NoteExportResult written = ExportNotes(0, out);
    // Seven folders: the root's own folder plus the six groups.
    QCOMPARE(written.groups, 7);
    QCOMPARE(written.notes, 4);
    QCOMPARE(written.folder, out + QStringLiteral("/根目录"));
    // Each group's note lies in its folder under the folder's own name plus ".txt"; the numbered
    // folder's note takes the numbered name too.
    QCOMPARE(folderDump(out), (QStringList{"根目录/", "根目录/A (2)/", "根目录/a/", "根目录/工作/", "根目录/工作/周报/",
                                           "根目录/工作/周报/周报.txt = 周五", "根目录/工作/工作.txt (2)/",
                                           "根目录/工作/工作.txt (2)/工作.txt (2).txt = 不是笔记文件",
                                           "根目录/工作/工作.txt = 第一行\n'引号' \"双引号\"\n\n",
                                           "根目录/根目录.txt = 根的笔记", "根目录/空/"}));
    QCOMPARE(NoteExportSummary(written), QStringLiteral("笔记导出完成：7 个分组、4 篇笔记已写入 ") + written.folder);

    // Back in, into an emptied tree: the root's folder becomes a group of its own,
    // numbered as the root's caption is taken.
    ExecSQL(QStringLiteral("delete from NoteType@#@delete from NoteBook"));
    // Importing into the root: the root's caption is 根目录, so the imported top folder becomes "根目录
    // (2)". A text file named like its folder becomes that group's note.
    const NoteImportResult read = ImportNotes(written.folder, 0);
    QCOMPARE(read.groups, 7);
    QCOMPARE(read.notes, 4);
    QCOMPARE(read.skipped, 0);
    QCOMPARE(noteDump(),
             (QStringList{"根目录 (2)/ = 根的笔记", "根目录 (2)/A (2)/", "根目录 (2)/a/",
                          "根目录 (2)/工作/ = 第一行\n'引号' \"双引号\"\n\n", "根目录 (2)/工作/周报/ = 周五",
                          "根目录 (2)/工作/工作.txt (2)/ = 不是笔记文件", "根目录 (2)/空/"}));
    // Out again beside the first: a new folder, the first untouched.
    QCOMPARE(ExportNotes(0, out).folder, out + QStringLiteral("/根目录 (2)"));
    // Ten entries are exactly the first export's listing above without its top folder line, so
    // nothing was added to it or removed from it.
    QCOMPARE(folderDump(out + QStringLiteral("/根目录")).size(), 10);
}

void TestTransfer::importAnyTextFolder()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("记事"));
    addGroup(QStringLiteral("NoteType"), 2, 0, QStringLiteral("a"));
    const QString top = env.file(QStringLiteral("记事"));
    QStringEncoder gbk("GB18030");
    // GB18030 bytes with no mark or declaration; the import must still decode them to the right
    // text.
    writeBytes(top + QStringLiteral("/a.txt"), gbk(QStringLiteral("国标编码的文字")));
    // The ending is matched without regard to case; the byte order mark is dropped and CRLF
    // becomes a newline.
    writeBytes(top + QStringLiteral("/b.MD"), "\xEF\xBB\xBF# 标题\r\n正文\r\n");
    writeBytes(top + QStringLiteral("/c.jpg"), "\xFF\xD8");
    // Hidden folders are passed over entirely: they make no group and are not counted as skipped.
    writeBytes(top + QStringLiteral("/.hidden/x.txt"), "hidden");
    // A text file named like its folder becomes that folder's group note instead of a child group.
    writeBytes(top + QStringLiteral("/sub/sub.txt"), "子目录自己的笔记");
    writeBytes(top + QStringLiteral("/sub/d.txt"), "d");
    writeBytes(top + QStringLiteral("/sub/deeper/readme"), "no ending");
    // The trailing '/' must not change the imported top folder's name, which is 记事 here.
    const NoteImportResult r = ImportNotes(top + QStringLiteral("/"), 1);
    // Six groups: 记事 (2), a (2), b, sub, d and deeper. The folder deeper becomes a group even
    // though its only file is skipped.
    QCOMPARE(NoteImportSummary(r), QStringLiteral("笔记导入完成：新建 6 个分组，导入 4 篇笔记；跳过 2 个文件。\n"
                                                  "sub/deeper/readme：不是 .txt、.md 文件\n"
                                                  "c.jpg：不是 .txt、.md 文件"));
    // The imported top is numbered because group 1 already carries the caption 记事, and a.txt
    // becomes "a (2)" because a top-level group a exists; names are unique across the whole tree.
    QCOMPARE(noteDump(), (QStringList{"a/", "记事/", "记事/记事 (2)/", "记事/记事 (2)/a (2)/ = 国标编码的文字",
                                      "记事/记事 (2)/b/ = # 标题\n正文\n", "记事/记事 (2)/sub/ = 子目录自己的笔记",
                                      "记事/记事 (2)/sub/d/ = d", "记事/记事 (2)/sub/deeper/"}));
}

void TestTransfer::noteTransferFailures()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("g"));
    addNote(1, QStringLiteral("text"));
    const QStringList before = noteDump();
    // Runs the action and returns the EAppError message, or an empty string when nothing was
    // thrown. Other exception types pass through.
    auto message = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const EAppError& e) {
            return e.Message();
        }
        return QString();
    };
    // A destination that is a file: nothing made, said so.
    writeBytes(env.file(QStringLiteral("afile")), "x");
    // Exporting into a path that is a regular file fails with a message naming that path.
    QCOMPARE(message([&] { ExportNotes(0, env.file(QStringLiteral("afile"))); }),
             QStringLiteral("无法导出到 %1：这是文件，不是文件夹").arg(env.file(QStringLiteral("afile"))));
    QCOMPARE(message([&] { ImportNotes(env.file(QStringLiteral("missing")), 0); }),
             QStringLiteral("找不到文件夹 ") + env.file(QStringLiteral("missing")));
    // A failure half-way through the writing leaves no group and no note behind.
    writeBytes(env.file(QStringLiteral("in/one.txt")), "1");
    writeBytes(env.file(QStringLiteral("in/two.txt")), "fail");
    // The trigger rejects only the note with the text "fail", so the other file's note would be
    // written unless the whole import is rolled back.
    ExecSQL(QStringLiteral("create trigger boom before insert on NoteBook when new.ReMark='fail' "
                           "begin select raise(abort,'boom'); end"));
    QVERIFY_THROWS_EXCEPTION(EDBException, ImportNotes(env.file(QStringLiteral("in")), 0));
    // Neither the groups for the folder nor the other note remain afterwards.
    QCOMPARE(noteDump(), before);
    // An export cut off half-way leaves no folder behind.
    const QString out = env.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // The trigger must go before seeding, or it would not matter here, but it is dropped so the
    // seeded groups below can take notes if needed.
    ExecSQL(QStringLiteral("drop trigger boom"));
    // Thirty levels of the longest names run past the longest path there is.
    for (int g = 2; g <= 31; ++g) {
        // Thirty nested captions of 200 characters each make a path of over 6000 bytes, past the
        // 4096-byte path limit of Linux. Letters change with each level so every name differs.
        addGroup(QStringLiteral("NoteType"), g, g - 1, QString(200, QChar(u'a' + g % 26)));
    }
    QVERIFY(message([&] { ExportNotes(0, out); }).startsWith(QStringLiteral("无法创建文件夹 ")));
    // The failed export leaves nothing in the destination, not even hidden staging entries.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestTransfer::noteMenu()
{
    TestEnv env;
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("工作"));
    addNote(1, QStringLiteral("工作笔记"));
    TFormMain window;
    window.show();
    // ts2 is the notes tab; tvNote is its group tree and mmoNote the editor showing the current
    // group's note.
    NotesTab* tab = window.ts2;
    QStringList texts;
    for (QAction* a : tab->pmNoteType->actions()) {
        texts << a->text();
    }
    QVERIFY(texts.contains(QStringLiteral("导出笔记…")));
    QVERIFY(texts.contains(QStringLiteral("导入笔记…")));

    QTreeWidgetItem* work = tab->tvNote->topLevelItem(0)->child(0);
    tab->tvNote->setCurrentItem(work);
    const QString out = env.file(QStringLiteral("out"));
    QDir().mkpath(out);
    FileDialogs::setNextFileName(out);
    tab->NExportNote->trigger();
    // The reported folder is the chosen folder plus the exported group's own name.
    QCOMPARE(env.messages.texts().last(),
             QStringLiteral("笔记导出完成：1 个分组、1 篇笔记已写入 ") + out + QStringLiteral("/工作"));
    QCOMPARE(folderDump(out), (QStringList{"工作/", "工作/工作.txt = 工作笔记"}));

    // Read back in under the same group: it shows at once, numbered.
    FileDialogs::setNextFileName(out + QStringLiteral("/工作"));
    // Importing the exported folder back into 工作 makes a child group numbered "工作 (2)", because
    // that caption is already taken.
    tab->NImportNote->trigger();
    QCOMPARE(env.messages.texts().last(),
             QStringLiteral("笔记导入完成：新建 1 个分组，导入 1 篇笔记；跳过 0 个文件。"));
    work = tab->tvNote->currentItem();
    QCOMPARE(work->text(0), QStringLiteral("工作"));
    // After the import the tree stays on 工作, and the editor still shows 工作's own note.
    QCOMPARE(tab->mmoNote->toPlainText(), QStringLiteral("工作笔记"));
    QCOMPARE(work->childCount(), 1);
    tab->tvNote->setCurrentItem(work->child(0));
    QCOMPARE(work->child(0)->text(0), QStringLiteral("工作 (2)"));
    // The imported child received the note from 工作.txt, the file named like its folder.
    QCOMPARE(tab->mmoNote->toPlainText(), QStringLiteral("工作笔记"));
}

using Kind = CommandLine::Command::Kind;

void TestTransfer::commandLineParse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    // With no arguments the program opens its window normally.
    QTest::newRow("nothing") << QStringList() << int(Kind::Window) << QString() << QString();
    // Unknown options and toolkit options do not stop a normal start.
    QTest::newRow("others ignored") << QStringList{"-platform", "xcb", "--bogus"} << int(Kind::Window) << QString()
                                    << QString();
    QTest::newRow("help") << QStringList{"--help"} << int(Kind::Help) << QString() << QString();
    // A help option anywhere in the list wins, even after a stray argument.
    QTest::newRow("-h among others") << QStringList{"x", "-h"} << int(Kind::Help) << QString() << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(Kind::Version) << QString() << QString();
    QTest::newRow("import bookmarks") << QStringList{"--import-bookmarks", "a b.html"} << int(Kind::ImportBookmarks)
                                      << "a b.html" << QString();
    // Only the first '=' splits option from value, so the file name keeps its own '='.
    QTest::newRow("with =") << QStringList{"--export-bookmarks=x=y.html"} << int(Kind::ExportBookmarks) << "x=y.html"
                            << QString();
    QTest::newRow("notes out") << QStringList{"--export-notes", "dir"} << int(Kind::ExportNotes) << "dir" << QString();
    QTest::newRow("notes in") << QStringList{"--import-notes", "dir"} << int(Kind::ImportNotes) << "dir" << QString();
    // The error names what is missing: a folder for the note options, a file for the bookmark
    // options.
    QTest::newRow("name missing") << QStringList{"--import-notes"} << int(Kind::Wrong) << QString()
                                  << QStringLiteral("--import-notes 后面要写文件夹的名字。");
    QTest::newRow("empty name") << QStringList{"--export-bookmarks="} << int(Kind::Wrong) << QString()
                                << QStringLiteral("--export-bookmarks 后面要写文件的名字。");
    // The message names the second command, the first one past the limit of one.
    QTest::newRow("two commands") << QStringList{"--export-notes", "d", "--import-notes", "e"} << int(Kind::Wrong)
                                  << QString() << QStringLiteral("一次只能执行一个命令：--import-notes");
}

void TestTransfer::commandLineParse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, error);
    const CommandLine::Command command = CommandLine::Parse(arguments);
    QCOMPARE(int(command.kind), kind);
    QCOMPARE(command.path, path);
    QCOMPARE(command.error, error);
}

namespace {

struct Said
{
    // Stays -1 unless Run returns, so an unset code is easy to tell from a real one.
    int rc = -1;
    QString out;
    QString err;
};

Said run(const QStringList& arguments)
{
    Said said;
    // Run writes normal output through the first callback and errors through the second; both are
    // collected as text.
    said.rc = CommandLine::Run(
        CommandLine::Parse(arguments), [&](const QString& t) { said.out += t; },
        [&](const QString& t) { said.err += t; });
    return said;
}

} // namespace

void TestTransfer::commandLineRuns()
{
    TestEnv env;
    QVERIFY(run({"--help"}).out.contains(QStringLiteral("--import-bookmarks 文件")));
    for (const char* option : {"--export-bookmarks", "--import-notes", "--export-notes", "--help", "--version"}) {
        QVERIFY2(CommandLine::HelpText().contains(QLatin1String(option)), option);
    }
    // VH_VERSION is a build macro joined to the literal at compile time.
    QCOMPARE(run({"--version"}).out, QStringLiteral("Vornet-Halvik " VH_VERSION));
    const Said wrong = run({"--import-bookmarks"});
    // A usage error returns 2, and the error text points to the help option.
    QCOMPARE(wrong.rc, 2);
    QCOMPARE(wrong.err, QStringLiteral("--import-bookmarks 后面要写文件的名字。\n用 vornet-halvik --help 查看用法。"));

    const QString file = env.file(QStringLiteral("in.html"));
    writeBytes(file, fixture(QStringLiteral("chromium.html")));
    Said said = run({"--import-bookmarks", file});
    // Success returns 0 with the same summary the menu command shows.
    QCOMPARE(said.rc, 0);
    QCOMPARE(said.out, QStringLiteral("书签导入完成：新增 3 个网址，跳过 0 个已保存的网址，拒绝 1 个不能保存的地址"
                                      "（javascript:、data: 或空地址）；新建 3 个分组。"));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IE")), 3);
    said = run({"--export-bookmarks", env.file(QStringLiteral("out.html"))});
    QCOMPARE(said.rc, 0);
    QVERIFY(said.out.startsWith(QStringLiteral("书签导出完成：3 个分组、3 个网址已写入 ")));
    // The database has no notes, so the export makes only the root's folder.
    said = run({"--export-notes", env.file(QStringLiteral("notes"))});
    QCOMPARE(said.rc, 0);
    QVERIFY(QFileInfo(env.file(QStringLiteral("notes/根目录"))).isDir());
    // Importing that empty folder makes one group and no notes.
    said = run({"--import-notes", env.file(QStringLiteral("notes/根目录"))});
    QCOMPARE(said.out, QStringLiteral("笔记导入完成：新建 1 个分组，导入 0 篇笔记；跳过 0 个文件。"));

    // A failure says why and ends with 1.
    said = run({"--import-bookmarks", env.file(QStringLiteral("missing.html"))});
    // A failed operation returns 1, says why on the error stream, and prints nothing as normal
    // output.
    QCOMPARE(said.rc, 1);
    QVERIFY2(said.err.startsWith(QStringLiteral("无法打开书签文件 ")), qPrintable(said.err));
    QVERIFY(said.out.isEmpty());

    // Beside a running copy nothing is done.
    {
        // Holding the single-instance lock for the same database path stands for a running copy,
        // and the command returns 3 without touching anything.
        SingleInstance running(env.dbPath());
        QVERIFY(running.HoldWithoutHandOver());
        said = run({"--import-bookmarks", file});
        QCOMPARE(said.rc, 3);
        QCOMPARE(said.err, QStringLiteral("Vornet-Halvik 正在运行（数据库 %1）。请先退出正在运行的程序，"
                                          "再从命令行导入或导出。")
                               .arg(env.dbPath()));
    }
    // Without the database file.
    QFile::rename(env.dbPath(), env.file(QStringLiteral("elsewhere.dat")));
    said = run({"--export-notes", env.file(QStringLiteral("n2"))});
    QCOMPARE(said.rc, 1);
    // The user's words first, in Chinese; the engine's English only as the detail.
    const QString firstLine = said.err.section(QLatin1Char('\n'), 0, 0);
    // The first line must be the Chinese message with more after it and no Latin letters; the
    // engine's own text appears only after the detail label.
    QVERIFY2(firstLine.startsWith(QStringLiteral("数据库连接失败！")) && firstLine.size() > 8 &&
                 !firstLine.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) &&
                 said.err.contains(QStringLiteral("\n详细信息：")),
             qPrintable(said.err));
    // The failure comes before any folder is made.
    QVERIFY(!QFileInfo::exists(env.file(QStringLiteral("n2"))));
}

void TestTransfer::commandLinePassword()
{
    TestEnv env;
    ConfigStore.LoadConfig();
    // Turns on the login password and stores it in the configuration; per the comment further
    // down, it also becomes the database key.
    ConfigStore.bPass = true;
    ConfigStore.PassWord = QStringLiteral("密码 1");
    ConfigStore.SaveConfig();
    const QString out = env.file(QStringLiteral("out.html"));
    QStringList prompts;
    // Installs a password reader that records each prompt and returns the given answer; nullopt
    // stands for a reader that has no terminal to ask.
    auto answer = [&](std::optional<QString> typed) {
        CommandLine::setPasswordReader([&prompts, typed](const QString& prompt) {
            prompts << prompt;
            return typed;
        });
    };
    answer(QStringLiteral("wrong"));
    Said said = run({"--export-bookmarks", out});
    QCOMPARE(said.rc, 1);
    QCOMPARE(said.err, QStringLiteral("密码错误，未执行任何操作。"));
    // A wrong password is asked for exactly once and is not retried.
    QCOMPARE(prompts, QStringList{QStringLiteral("请输入登录密码：")});
    answer(std::nullopt);
    said = run({"--export-bookmarks", out});
    QCOMPARE(said.err, QStringLiteral("已设置登录密码：请在终端中运行此命令，以便输入密码。未执行任何操作。"));
    // Without a way to ask, nothing is written.
    QVERIFY(!QFileInfo::exists(out));
    answer(QStringLiteral("密码 1"));
    QCOMPARE(run({"--export-bookmarks", out}).rc, 0);
    QVERIFY(QFileInfo::exists(out));
    // The real reader, with no terminal to ask: refused at once, never waiting.
    CommandLine::setPasswordReader({});
    // stdin is pointed at /dev/null for this call and then restored through the saved descriptor,
    // so later tests get the original input back.
    const int savedIn = dup(STDIN_FILENO);
    QVERIFY(std::freopen("/dev/null", "r", stdin));
    said = run({"--export-bookmarks", out});
    dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    QCOMPARE(said.rc, 1);
    QCOMPARE(said.err, QStringLiteral("已设置登录密码：请在终端中运行此命令，以便输入密码。未执行任何操作。"));

    // Above, the password was the file's key; a file from before that keeps the
    // fixed key, and the stored password is checked.
    ConfigStore.bPass = false;
    ConfigStore.PassWord.clear();
    ConfigStore.SaveConfig();
    // Puts an older style of password straight into SysSet, where bPass is -1. The key check below
    // confirms the file keeps the fixed key in this case.
    ExecSQL(QStringLiteral("update SysSet set bPass=-1, PassWord='旧 pw'"));
    QVERIFY(DbAccess->Key().isFixed());
    // The stored password is compared with case kept, so only the second answer succeeds, and the
    // output file exists only after success.
    for (const QString& typed : {QStringLiteral("旧 PW"), QStringLiteral("旧 pw")}) {
        prompts.clear();
        answer(typed);
        // Removed first, so its existence afterwards comes only from this run.
        QFile::remove(out);
        said = run({"--export-bookmarks", out});
        QCOMPARE(prompts, QStringList{QStringLiteral("请输入登录密码：")});
        QCOMPARE(said.rc, typed == QStringLiteral("旧 pw") ? 0 : 1);
        QCOMPARE(QFileInfo::exists(out), said.rc == 0);
    }
}

namespace {

// Returns the EAppError message of the action, or an empty string when nothing was thrown.
QString thrown(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EAppError& e) {
        return e.Message();
    }
    return QString();
}

// A file by the raw bytes of its name, as an archive from Windows leaves it.
void makeRaw(const QByteArray& path, const QByteArray& bytes)
{
    // Opens the raw byte name directly so no encoding conversion is applied. O_EXCL makes an
    // existing file a hard failure.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A failed open or a short write stops the run, since the test depends on the exact bytes.
    if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) {
        qFatal("cannot write a test file");
    }
    ::close(fd);
}

// Should the code under test wait on a pipe, a writer comes after a while and
// goes at once, so that the fault fails the test instead of hanging it.
class PipeUnblocker
{
public:
    // The thread polls every 100 ms, for at most 50 rounds, about 5 seconds. If no one has marked
    // it done by then, it opens the path for writing without blocking and closes it. That releases
    // a reader stuck opening the FIFO and gives it end of file. m_done is declared before
    // m_thread, so it is initialised before the thread starts reading it.
    explicit PipeUnblocker(const QByteArray& path)
        : m_thread([this, path] {
              for (int i = 0; i < 50 && !m_done; ++i) {
                  QThread::msleep(100);
              }
              if (!m_done) {
                  // O_NONBLOCK means this open never blocks itself; when no reader is waiting it
                  // simply fails, and nothing more happens.
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ::close(fd);
                  }
              }
          })
    {}
    // Marks the work done, then waits at most one sleep round for the thread to end.
    ~PipeUnblocker()
    {
        m_done = true;
        m_thread.join();
    }

private:
    // Atomic because the test thread writes it while the helper thread reads it.
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

QStringList entriesOf(const QString& folder)
{
    // System entries are included so FIFOs and sockets left in a folder are counted too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

void TestTransfer::notFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe" << QStringLiteral("这是管道，不是普通文件");
    // Not one of the named kinds, so the test makes a symbolic link to this device, whose reads
    // would never end.
    QTest::newRow("endless device") << "/dev/zero" << QStringLiteral("这是设备，不是普通文件");
    QTest::newRow("socket") << "socket" << QStringLiteral("这是套接字，不是普通文件");
    // A symbolic link to a FIFO is refused with the pipe's reason, so links are followed before
    // the type is checked.
    QTest::newRow("link to a pipe") << "link" << QStringLiteral("这是管道，不是普通文件");
    QTest::newRow("folder") << "folder" << QStringLiteral("这是文件夹，不是文件");
}

void TestTransfer::notFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    const QStringList before = urlDump();
    const QString notes = env.file(QStringLiteral("notes"));
    writeBytes(notes + QStringLiteral("/a.txt"), "a");
    // The same thing given as the bookmark file and lying in a notes folder.
    const QString path = env.file(QStringLiteral("it.html"));
    const QString inFolder = notes + QStringLiteral("/it.txt");
    // This FIFO is the target for the "link" row; it is made for every row but used only there.
    const QByteArray pipe = QFile::encodeName(env.file(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    int sock = -1;
    // The same kind of entry is made twice: once as the bookmark file and once inside the notes
    // folder next to a.txt.
    for (const QString& at : {path, inFolder}) {
        const QByteArray name = QFile::encodeName(at);
        if (kind == u"pipe") {
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        } else if (kind == u"link") {
            QVERIFY(QFile::link(QFile::decodeName(pipe), at));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(at));
        } else if (kind == u"socket") {
            // Binding creates the socket's entry in the file system, and that entry stays after
            // the descriptor is closed.
            sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // The name must fit in sun_path with room for the terminating zero that addr's
            // zero-initialisation supplies.
            QVERIFY(static_cast<size_t>(name.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
            QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
            ::close(sock);
        } else {
            // Any other row's kind is a path such as "/dev/zero", reached through a link.
            QVERIFY(QFile::link(kind, at));
        }
    }
    {
        // If the reader opened the FIFO anyway, the helper releases it after a few seconds, so the
        // test fails instead of hanging.
        const PipeUnblocker unblock(QFile::encodeName(path));
        QCOMPARE(thrown([&] { ImportBookmarkFile(path, 0); }),
                 QStringLiteral("无法打开书签文件 %1：%2").arg(path, reason));
    }
    // The refusal happens before any database write.
    QCOMPARE(urlDump(), before);
    if (kind == u"folder") {
        return; // a folder in a notes folder is a group
    }
    const PipeUnblocker unblock(QFile::encodeName(inFolder));
    // The regular a.txt still imports; the special entry is skipped with the same reason the
    // bookmark reader gave, prefixed with its name.
    const NoteImportResult r = ImportNotes(notes, 0);
    QCOMPARE(r.notes, 1);
    QCOMPARE(r.reasons, QStringList{QStringLiteral("it.txt：") + reason});
}

void TestTransfer::limitsCountWhatIsRead()
{
    // The system's files claim no size at all, yet hold some.
    const QByteArray status("/proc/self/status");
    struct stat st
    {
    };
    // Files under /proc report a size of zero even though reading them yields bytes, which this
    // line confirms before relying on it.
    QVERIFY(::stat(status.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0);
    // A 16-byte limit still reports TooLarge, so the limit is applied to the bytes actually read,
    // not to the reported size.
    QCOMPARE(ImportFile::ReadRegular(AT_FDCWD, status, 16).status, ImportFile::Read::Status::TooLarge);
    // With a limit of 1 MiB the whole file is read.
    const ImportFile::Read whole = ImportFile::ReadRegular(AT_FDCWD, status, 1 << 20);
    QVERIFY(whole.ok());
    QVERIFY(whole.bytes.startsWith("Name:"));
    // A path that does not exist gives Missing rather than a general failure.
    QCOMPARE(ImportFile::ReadRegular(AT_FDCWD, "/nonexistent/x", 16).status, ImportFile::Read::Status::Missing);
}

void TestTransfer::notesTotalLimit()
{
    TestEnv env;
    constexpr qint64 MB = 1024 * 1024;
    const QString top = env.file(QStringLiteral("many"));
    // Three files of 1.5 MB and one of 2.5 MB.
    writeBytes(top + QStringLiteral("/a.txt"), QByteArray(3 * MB / 2, 'a'));
    writeBytes(top + QStringLiteral("/b.txt"), QByteArray(3 * MB / 2, 'b'));
    writeBytes(top + QStringLiteral("/sub/c.txt"), QByteArray(3 * MB / 2, 'c'));
    writeBytes(top + QStringLiteral("/big.txt"), QByteArray(5 * MB / 2, 'd'));
    const QByteArray folder = QFile::encodeName(top);
    // Each file within its limit, the three together past the total: nothing read.
    QCOMPARE(thrown([&] {
                 // The 2.5 MB file is over the 2 MB per-file limit, so it is left out of the
                 // total. The other three make 4.5 MB, over 4 MB, so the whole read fails and
                 // nothing is imported.
                 ReadNoteFolder(folder, nullptr, {2 * MB, 4 * MB});
             }),
             QStringLiteral("要导入的笔记文件合计超过 4 MB（一次导入的上限；每个文件的上限是 2 MB），"
                            "未导入任何笔记。请把文件夹分成几部分，分几次导入。"));
    // A file past its own limit is skipped and said so, and does not count.
    const NoteFolderRead read = ReadNoteFolder(folder, nullptr, {2 * MB, 5 * MB});
    QCOMPARE(read.result.reasons, QStringList{QStringLiteral("big.txt：大于 2 MB")});
    const QStringList before = noteDump();
    // Reading and storing are separate steps: StoreNotes writes what ReadNoteFolder collected,
    // into the root.
    QCOMPARE(StoreNotes(read, 0).notes, 3);
    // Five new groups: the top folder, sub, and one group for each of a, b and c; the skipped file
    // makes none.
    QCOMPARE(noteDump().size(), before.size() + 5);
}

void TestTransfer::nonUtf8Names()
{
    TestEnv env;
    // GBK names: 中文, 工作, 笔记, 书签; and one that is neither UTF-8 nor GBK.
    const QByteArray top = QFile::encodeName(env.file(QStringLiteral("gbk")));
    // The folder and file names below are raw byte strings taken from the comment above; they are
    // passed to the system as they are.
    const QByteArray work = top + "/\xb9\xa4\xd7\xf7";
    QVERIFY(::mkdir(top.constData(), 0700) == 0 && ::mkdir(work.constData(), 0700) == 0);
    // The toolkit's own removal of the sandbox cannot name such files.
    const auto removeRaw = qScopeGuard([&] {
        // Runs the system rm on the decoded top name to remove everything under it when the test
        // ends.
        QProcess::execute(QStringLiteral("rm"), {"-rf", QFile::decodeName(top)});
    });
    makeRaw(top + "/\xd6\xd0\xce\xc4.txt", "中文名的笔记");
    makeRaw(work + "/\xb9\xa4\xd7\xf7.txt", "工作自己的笔记");
    makeRaw(work + "/\xb1\xca\xbc\xc7.md", "笔记");
    // Its name cannot be decoded either way, so it is the one skipped file.
    makeRaw(top + "/\xff\xfe.txt", "x");
    makeRaw(top + "/a.txt", "a");
    const NoteImportResult r = ImportNotes(env.file(QStringLiteral("gbk")), 0);
    // The skipped name is shown with replacement characters for its bytes, followed by the reason.
    QCOMPARE(NoteImportSummary(r), QStringLiteral("笔记导入完成：新建 5 个分组，导入 4 篇笔记；跳过 1 个文件。\n"
                                                  "\uFFFD\uFFFD.txt：名字的编码无法识别（不是 UTF-8，也不是 GBK）"));
    // The group names show the GBK file and folder names decoded to text; the folder's own-named
    // file became its group note.
    QCOMPARE(noteDump(), (QStringList{"gbk/", "gbk/a/ = a", "gbk/中文/ = 中文名的笔记", "gbk/工作/ = 工作自己的笔记",
                                      "gbk/工作/笔记/ = 笔记"}));

    // The command line finds files and folders by the bytes it was given.
    const QByteArray bookmarks = top + "/\xca\xe9\xc7\xa9.html";
    makeRaw(bookmarks, fixture(QStringLiteral("chromium.html")));
    // Passes both the decoded strings and the original bytes, so Parse can keep the exact bytes
    // for opening files.
    auto runNative = [](const QList<QByteArray>& native) {
        QStringList arguments;
        for (const QByteArray& a : native) {
            arguments << QFile::decodeName(a);
        }
        Said said;
        said.rc = CommandLine::Run(
            CommandLine::Parse(arguments, native), [&](const QString& t) { said.out += t; },
            [&](const QString& t) { said.err += t; });
        return said;
    };
    Said said = runNative({"--import-bookmarks", bookmarks});
    QCOMPARE(said.err, QString());
    QVERIFY2(said.out.startsWith(QStringLiteral("书签导入完成：新增 3 个网址")), qPrintable(said.out));
    // The "=" form also keeps the raw bytes of the value: the folder and its subfolder become two
    // groups with two notes.
    said = runNative({"--import-notes=" + work});
    QCOMPARE(said.out, QStringLiteral("笔记导入完成：新建 2 个分组，导入 2 篇笔记；跳过 0 个文件。"));
    // A missing one is named as the user would read it.
    said = runNative({"--import-bookmarks", top + "/\xd6\xd0.html"});
    // The path in the message is decoded as GBK, matching the name a user would see.
    QCOMPARE(said.err, QStringLiteral("无法打开书签文件 %1：文件不存在").arg(env.file(QStringLiteral("gbk/中.html"))));
}

void TestTransfer::longLineLinear()
{
    // A browser export of 120,000 links in 300 folders, all on one line of some
    // 11 MB, read as the same file with its lines is. (Searching the rest of
    // the line at every attribute, as once, took minutes here.)
    BookmarkFolder root;
    // 300 folders × 400 links make 120,000 links; with one line per folder, describe gives 120,300
    // lines.
    for (int f = 0; f < 300; ++f) {
        BookmarkFolder folder{QStringLiteral("文件夹 %1").arg(f), {}, {}};
        for (int i = 0; i < 400; ++i) {
            const int n = f * 400 + i;
            // Each tenth link has a remark, so both entry forms, with and without <DD>, occur
            // throughout the file.
            folder.links.append({QStringLiteral("标题 %1").arg(n),
                                 QStringLiteral("https://e%1.example/?id=%2").arg(f).arg(n),
                                 n % 10 == 0 ? QStringLiteral("备注 %1").arg(n) : QString()});
        }
        root.folders.append(folder);
    }
    // The second argument is a fixed timestamp so the bytes do not depend on the clock.
    QByteArray bytes = BookmarkFile::Write(root, 1700000000);
    const QStringList lines = read(bytes);
    // Replacing every newline with a space turns the file into a single line while keeping its
    // markup.
    bytes.replace('\n', ' ');
    QVERIFY(bytes.size() > 10 * 1024 * 1024 && !bytes.contains('\n'));
    const QStringList oneLine = read(bytes);
    QCOMPARE(oneLine.size(), 120300);
    QCOMPARE(oneLine, lines);
    // The one-line read matches the original tree, so writing and reading also round-trip at this
    // size.
    QCOMPARE(oneLine, describe(root));
}

void TestTransfer::menuRunsOffThreadAndCancels_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("escape");
    // Each row names the menu action to trigger, the progress dialog's expected label, the message
    // after cancelling, and whether Esc is used instead of the button.
    QTest::newRow("bookmarks in") << "NImportIE" << QStringLiteral("正在读取书签文件…")
                                  << QStringLiteral("已取消导入，没有导入任何网址。") << false;
    QTest::newRow("bookmarks out") << "NExportIE" << QStringLiteral("正在写入书签文件…")
                                   << QStringLiteral("已取消导出，没有写入任何文件。") << false;
    QTest::newRow("notes in") << "NImportNote" << QStringLiteral("正在读取笔记文件…")
                              << QStringLiteral("已取消导入，没有导入任何笔记。") << false;
    QTest::newRow("notes out") << "NExportNote" << QStringLiteral("正在导出笔记…")
                               << QStringLiteral("已取消导出，没有留下任何文件。") << false;
    QTest::newRow("bookmarks in, Esc") << "NImportIE" << QStringLiteral("正在读取书签文件…")
                                       << QStringLiteral("已取消导入，没有导入任何网址。") << true;
}

void TestTransfer::menuRunsOffThreadAndCancels()
{
    QFETCH(QString, command);
    QFETCH(QString, label);
    QFETCH(QString, said);
    QFETCH(bool, escape);
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("工作"));
    addUrl(1, "http://saved/", "已有");
    addGroup(QStringLiteral("NoteType"), 1, 0, QStringLiteral("工作"));
    addNote(1, QStringLiteral("工作笔记"));
    writeBytes(env.file(QStringLiteral("in.html")), fixture(QStringLiteral("chromium.html")));
    writeBytes(env.file(QStringLiteral("in/a.txt")), "a");
    const QString out = env.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const QStringList urls = urlDump();
    const QStringList notes = noteDump();
    TFormMain window;
    window.show();

    // The work waits at its first step until the window's thread, going on with
    // its events meanwhile, has shown the dialog and 取消 was pressed there.
    QThread* const windowThread = QThread::currentThread();
    QSemaphore pressed;
    std::atomic<bool> held{false};
    std::atomic<bool> offThread{false};
    // The hook runs at each progress check. Only the first call records whether it runs off the
    // window's thread and then waits, for at most 10 seconds, for the dialog handler to release
    // it; later calls go straight through.
    TransferProgress::SetCheckHook([&] {
        if (!held.exchange(true)) {
            offThread = QThread::currentThread() != windowThread;
            pressed.tryAcquire(1, 10000);
        }
    });
    // Removes the hook when the test leaves by any path, so other tests do not inherit it.
    const auto unhook = qScopeGuard([] { TransferProgress::SetCheckHook({}); });
    QString shownLabel;
    // Called for each modal dialog seen while the window's thread runs events. A progress dialog
    // is cancelled by Esc or by its 取消 button. Any dialog releases the semaphore, so the worker is
    // never left waiting the full timeout.
    ModalPoller poller([&](QDialog* dialog) {
        if (auto* progress = qobject_cast<QProgressDialog*>(dialog)) {
            shownLabel = progress->labelText();
            if (escape) {
                QTest::keyClick(progress, Qt::Key_Escape);
            }
            for (QPushButton* button : progress->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("取消") && !escape) {
                    button->click();
                }
            }
        }
        pressed.release();
    });
    // Command names ending in "IE" belong to the address tab; the others belong to the notes tab.
    const bool urlsTab = command.endsWith(u"IE");
    if (urlsTab) {
        window.ts1->tvIE->setCurrentItem(window.ts1->tvIE->topLevelItem(0)->child(0));
    } else {
        window.ts2->tvNote->setCurrentItem(window.ts2->tvNote->topLevelItem(0)->child(0));
    }
    // Each command gets its own chosen path: the fixture file, a file in out, the one-file notes
    // folder, or out itself.
    const QString chosen = command == u"NImportIE"     ? env.file(QStringLiteral("in.html"))
                           : command == u"NExportIE"   ? out + QStringLiteral("/out.html")
                           : command == u"NImportNote" ? env.file(QStringLiteral("in"))
                                                       : out;
    FileDialogs::setNextFileName(chosen);
    QAction* action = urlsTab ? (command == u"NImportIE" ? window.ts1->NImportIE : window.ts1->NExportIE)
                              : (command == u"NImportNote" ? window.ts2->NImportNote : window.ts2->NExportNote);
    action->trigger();
    QVERIFY(poller.handled());
    // The first check ran on a thread other than the window's, so the window kept handling events
    // during the work.
    QVERIFY(offThread);
    QCOMPARE(shownLabel, label);
    QCOMPARE(env.messages.texts().last(), said);
    // Nothing half done: the database as it was, nothing written, nothing hidden.
    QCOMPARE(urlDump(), urls);
    QCOMPARE(noteDump(), notes);
    // entriesOf includes hidden entries, so no staging folder may remain after a cancel.
    QCOMPARE(entriesOf(out), QStringList());
    // The staging list file is gone as well, so a later start has nothing to clean.
    QVERIFY(!QFileInfo::exists(env.file(QStringLiteral("export-staging.list"))));
}

void TestTransfer::killedExportCleaned_data()
{
    QTest::addColumn<bool>("byStart");
    QTest::newRow("next export into the same folder") << false;
    QTest::newRow("next start") << true;
}

void TestTransfer::killedExportCleaned()
{
    QFETCH(bool, byStart);
    TestEnv env;
    addNote(0, QStringLiteral("根的笔记：不给别人看"));
    const QString out = env.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // The plan holds what will be written; WriteNotes can then be run with it more than once, here
    // and in the forked child.
    const NoteExportPlan plan = CollectNotes(0);

    // An export under way keeps its folder, however the cleaning runs meanwhile;
    // the folder is the user's alone.
    QStringList whileRunning;
    mode_t mode = 0;
    // Runs in the middle of writing: a cleanup pass and a second export elsewhere must both leave
    // this export's staging folder alone. The hook records what out holds and the permission bits
    // of the first entry.
    TransferProgress::SetCheckHook([&] {
        CleanExportLeftovers();
        ExportNotes(0, env.file(QStringLiteral("elsewhere")));
        whileRunning = entriesOf(out);
        struct stat st
        {
        };
        if (!whileRunning.isEmpty() && ::stat(QFile::encodeName(out + u'/' + whileRunning[0]).constData(), &st) == 0) {
            mode = st.st_mode & 07777;
        }
    });
    {
        // The scope guard removes the hook before the assertions below, so the later export and
        // cleanup run unhooked.
        const auto unhook = qScopeGuard([] { TransferProgress::SetCheckHook({}); });
        TransferProgress progress;
        QCOMPARE(WriteNotes(plan, out, &progress).folder, out + QStringLiteral("/根目录"));
    }
    QCOMPARE(whileRunning.size(), 1);
    // While running, out holds only the hidden staging folder; the final 根目录 appears only after it
    // is complete.
    QVERIFY(whileRunning[0].startsWith(QStringLiteral(".vornet-halvik-export-")));
    // Only the owner may enter the staging folder, since it holds note text before the export
    // finishes.
    QCOMPARE(mode, mode_t(0700));

    // A real kill half-way, the first note already written.
    const pid_t child = ::fork();
    if (child == 0) {
        TransferProgress::SetCheckHook([] { ::kill(::getpid(), SIGKILL); });
        TransferProgress progress;
        WriteNotes(plan, out, &progress);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QStringList left = entriesOf(out);
    // The complete export from before plus the killed export's staging folder.
    QCOMPARE(left.size(), 2);
    QVERIFY(left.contains(QStringLiteral("根目录")));
    left.removeAll(QStringLiteral("根目录"));
    // Inside the staging folder the export is numbered "根目录 (2)" because 根目录 already exists in
    // out, and the note written before the kill is readable there.
    QCOMPARE(fileBytes(out + u'/' + left[0] + QStringLiteral("/根目录 (2)/根目录 (2).txt")),
             QStringLiteral("根的笔记：不给别人看").toUtf8());
    // The list of staging folders survived the kill; it is what lets a later cleanup find the
    // leftover.
    QVERIFY(QFileInfo::exists(env.file(QStringLiteral("export-staging.list"))));

    if (byStart) {
        // Cleanup at start reads the list and removes the dead staging folder, leaving the earlier
        // export untouched.
        CleanExportLeftovers();
        QCOMPARE(entriesOf(out), QStringList{QStringLiteral("根目录")});
    } else {
        // The next export into the same folder removes the leftover first and then writes its own
        // numbered folder.
        ExportNotes(0, out);
        QCOMPARE(entriesOf(out), (QStringList{QStringLiteral("根目录"), QStringLiteral("根目录 (2)")}));
    }
    QVERIFY(!QFileInfo::exists(env.file(QStringLiteral("export-staging.list"))));
}

// Generates main: it creates the application object that the window tests need and runs every test
// slot in order.
QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
