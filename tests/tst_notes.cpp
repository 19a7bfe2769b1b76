// The note store and the notes tab: every keystroke reaches the database, the
// note follows the selection, groups take their notes with them, date keys and
// the search.
#include "ModalPoller.h"
#include "TestEnv.h"
#include "base/ExceptionHandler.h"
#include "base/LatinCaseless.h"
#include "frame/TFormMain.h"
#include "groups/TZentTree.h"
#include "notes/NotesTab.h"
#include "store/DbConnection.h"
#include "store/TDbAccess.h"
#include "store/TNote.h"
#include "urls/UrlsTab.h"
#include "widgets/NoteBox.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>

namespace {

// What another connection sees: committed text only, as after a killed program.
QString storedNote(const TestEnv& env, int group)
{
    // A second connection reads only what has been committed, independent of the store's own
    // connection.
    DbConnection other;
    other.open(env.dbPath());
    // Returns "row count:text", so a missing row reads "0:", a row holding "aaa" reads "1:aaa",
    // and a row with NULL or empty text reads "1:". This lets tests tell "no row" from "empty
    // row".
    return other.scalar(
        QStringLiteral("select count(*) || ':' || coalesce(ReMark,'') from NoteBook where TypeID=%1").arg(group));
}

// The root group's note, stored before the tab shows it.
void storeRootNote(const QString& text)
{
    // NoteStore is shared state: TypeID and ReMark are set first, then AddNote writes them as a
    // row. TypeID 0 is the group that startShowsRootNote finds selected at the top level.
    NoteStore.TypeID = 0;
    NoteStore.ReMark = text;
    NoteStore.AddNote();
}

// The main window's notes tab over groups A (1, note "aaa") and B (2, no note).
struct NotesFixture
{
    // window is a member, so it is constructed before this body runs. The groups and A's note
    // exist only by the time show() is called.
    NotesFixture()
    {
        // Both inserts go in one string joined by "@#@", giving groups 1 and 2 with the values
        // shown.
        ExecSQL(QStringLiteral("insert into NoteType values (1,0,'A')@#@insert into NoteType values (2,0,'B')"));
        NoteStore.TypeID = 1;
        NoteStore.ReMark = QStringLiteral("aaa");
        NoteStore.AddNote();
        window.show();
        tab = window.ts2;
    }
    QTreeWidgetItem* group(const QString& name) const
    {
        // QList::value(0) yields nullptr when nothing matches, so tests can check that a group is
        // gone.
        return tab->tvNote->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    TFormMain window;
    NotesTab* tab = nullptr;
};

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name.
class TestNotes : public QObject
{
    Q_OBJECT

private slots:
    void storeRoundTrip();
    void startShowsRootNote();
    void startShowsTheWindowBeforeLoading();
    void longUnbrokenRunsWrapAnywhere_data();
    void longUnbrokenRunsWrapAnywhere();
    void typingReachesTheDatabase();
    void keyboardSelectionNeverCrossesNotes();
    void shownNoteStartsAfresh();
    void typingAfterAnotherProgramWrote();
    void deletingGroupTakesItsNote();
    void newGroupStartsEmpty();
    void dateKeysAreWritten();
    void search_data();
    void search();
    void failedLoadBlocksWriting();
};

void TestNotes::storeRoundTrip()
{
    TestEnv env;
    // The text mixes quotes, a printf-like %s, CRLF and 5000 CJK characters, checking that quoting
    // and length survive the round trip.
    const QString text = QStringLiteral("'single' \"double\" %s\r\nline\n") + QString(5000, QChar(0x8BB0));
    QVERIFY(!NoteStore.HasNote(QStringLiteral("0")));
    NoteStore.TypeID = 0;
    NoteStore.ReMark = text;
    NoteStore.AddNote();
    QVERIFY(NoteStore.HasNote(QStringLiteral("0")));
    // ReMark is cleared first, so the compare below proves that LoadNote read the text back rather
    // than keeping it.
    NoteStore.ReMark.clear();
    NoteStore.LoadNote(QStringLiteral("0"));
    QCOMPARE(NoteStore.ReMark, text);
    NoteStore.ReMark = QString();
    NoteStore.SaveNote();
    // Saving empty text keeps the row ("1:") instead of removing it.
    QCOMPARE(storedNote(env, 0), QStringLiteral("1:"));
    // A row gone from under the store is written anew, never lost.
    NoteStore.DeleteNote(QStringLiteral("0"));
    NoteStore.ReMark = QStringLiteral("kept");
    NoteStore.SaveNote();
    QCOMPARE(storedNote(env, 0), QStringLiteral("1:kept"));
    // Deleting a key with no row must pass quietly.
    NoteStore.DeleteNote(QStringLiteral("42"));
    ExecSQL(QStringLiteral("insert into NoteBook values (5, NULL)"));
    // A NULL text loads as an empty string, and LoadNote sets TypeID from the key it was given.
    NoteStore.LoadNote(QStringLiteral("5"));
    QCOMPARE(NoteStore.ReMark, QString());
    QCOMPARE(NoteStore.TypeID, 5);
}

void TestNotes::startShowsRootNote()
{
    TestEnv env;
    storeRootNote(QStringLiteral("root note"));
    NotesFixture f;
    // At start the root item is current, and its stored note is on show.
    QCOMPARE(f.tab->tvNote->currentItem(), f.tab->tvNote->topLevelItem(0));
    QCOMPARE(f.tab->mmoNote->toPlainText(), QStringLiteral("root note"));
    // Shown again with the root still selected (as after a restore): read anew.
    DbConnection other;
    other.open(env.dbPath());
    // The text is changed behind the tab's back, so only a fresh read can show it.
    other.exec(QStringLiteral("update NoteBook set ReMark='restored' where TypeID=0"));
    f.tab->ShowRootNote();
    QCOMPARE(f.tab->mmoNote->toPlainText(), QStringLiteral("restored"));
    QVERIFY(!f.tab->mmoNote->isReadOnly());
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestNotes::startShowsTheWindowBeforeLoading()
{
    TestEnv env;
    storeRootNote(QStringLiteral("root note"));
    TFormMain window;
    // The spy is attached before ShowThenLoad so that the emission cannot be missed.
    QSignalSpy loaded(&window, &TFormMain::viewsLoaded);
    window.ShowThenLoad();
    QVERIFY(window.isVisible());
    QVERIFY(!window.ViewsLoaded());
    // Typed before the stored note is there, a key would be written nowhere.
    QVERIFY(window.ts2->mmoNote->isReadOnly());
    QTest::keyClicks(window.ts2->mmoNote, QStringLiteral("early"));
    QVERIFY(window.ts2->mmoNote->toPlainText().isEmpty());
    // wait() spins the event loop until viewsLoaded arrives or the default timeout passes.
    QVERIFY(loaded.wait());
    QVERIFY(window.ViewsLoaded());
    QCOMPARE(window.ts2->mmoNote->toPlainText(), QStringLiteral("root note"));
    QVERIFY(!window.ts2->mmoNote->isReadOnly());
    window.ts2->mmoNote->moveCursor(QTextCursor::End);
    QTest::keyClick(window.ts2->mmoNote, Qt::Key_X);
    // A single key after loading reaches the database at once, appended to the stored text.
    QCOMPARE(storedNote(env, 0), QStringLiteral("1:root notex"));
    // The other tab's tree is filled by the same load.
    QCOMPARE(window.ts1->tvIE->topLevelItemCount(), 1);
    // The load must signal exactly once.
    QCOMPARE(loaded.count(), 1);
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestNotes::longUnbrokenRunsWrapAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere");
    // From the rows below, the limit lies between 1500 and 2999. A run of 3000 digits is over it,
    // while each 1500-letter half beside a tab is not.
    const qsizetype limit = NoteBox::kLongestWordWrappedRun;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("run at the limit") << QString(limit, QLatin1Char('x')) << false;
    // Boundary: a run one character past the limit switches the box to WrapAnywhere.
    QTest::newRow("run past the limit") << QString(limit + 1, QLatin1Char('x')) << true;
    QTest::newRow("long text of short words") << QStringLiteral("abc def\n").repeated(5000) << false;
    // The expected value says that 50000 of one CJK character do not count as an unbroken run.
    QTest::newRow("long Chinese text") << QString(50000, QChar(0x8BB0)) << false;
    QTest::newRow("blob after words") << QStringLiteral("see: ") + QString(3000, QLatin1Char('7')) << true;
    QTest::newRow("broken by a tab") << QString(1500, QLatin1Char('a')) + QLatin1Char('\t') +
                                            QString(1500, QLatin1Char('a'))
                                     << false;
}

void TestNotes::longUnbrokenRunsWrapAnywhere()
{
    QFETCH(QString, text);
    QFETCH(bool, anywhere);
    // The static check runs first. The rest checks that the box applies the same verdict to loaded
    // and pasted text.
    QCOMPARE(NoteBox::HasLongUnbrokenRun(text), anywhere);
    const auto expected = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;

    TestEnv env;
    storeRootNote(text);
    NotesFixture f;
    QCOMPARE(f.tab->mmoNote->toPlainText(), text);
    QCOMPARE(f.tab->mmoNote->wordWrapMode(), expected);
    // Pasted into a note of short words, the run changes how the box wraps, and it is stored whole.
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    QCOMPARE(f.tab->mmoNote->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    f.tab->mmoNote->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(text);
    f.tab->mmoNote->paste();
    QCOMPARE(f.tab->mmoNote->wordWrapMode(), expected);
    // The pasted text is appended after "aaa". The empty row leaves the stored note unchanged.
    QCOMPARE(storedNote(env, 1), (text.isEmpty() ? QStringLiteral("1:aaa") : QStringLiteral("1:aaa") + text));
}

void TestNotes::typingReachesTheDatabase()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("B")));
    // Two blanks and a Return typed into B's empty note store nothing ("0:"). Whitespace alone
    // does not create a row.
    QTest::keyClicks(f.tab->mmoNote, QStringLiteral("  "));
    QTest::keyClick(f.tab->mmoNote, Qt::Key_Return);
    QCOMPARE(storedNote(env, 2), QStringLiteral("0:"));
    QTest::keyClick(f.tab->mmoNote, Qt::Key_X);
    // Once a real character arrives, the row is written with the earlier whitespace kept: "  \nx".
    QCOMPARE(storedNote(env, 2), QStringLiteral("1:  \nx"));
    QTest::keyClicks(f.tab->mmoNote, QStringLiteral("yz"));
    QCOMPARE(storedNote(env, 2), QStringLiteral("1:  \nxyz"));
    f.tab->mmoNote->selectAll();
    QTest::keyClick(f.tab->mmoNote, Qt::Key_Delete);
    // Deleting everything leaves an empty row rather than no row.
    QCOMPARE(storedNote(env, 2), QStringLiteral("1:"));
    // Writes go only to the selected group; A is untouched.
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaa"));
    QVERIFY(env.messages.boxes().isEmpty());
}

void TestNotes::keyboardSelectionNeverCrossesNotes()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setFocus();
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    QCOMPARE(f.tab->mmoNote->toPlainText(), QStringLiteral("aaa"));
    // Arrow keys in the tree move the selection, and the box follows it to B's empty note.
    QTest::keyClick(f.tab->tvNote, Qt::Key_Down);
    QCOMPARE(f.tab->tvNote->currentItem(), f.group(QStringLiteral("B")));
    QCOMPARE(f.tab->mmoNote->toPlainText(), QString());
    // The key goes to the box while B is current, so only B's row gets "b".
    QTest::keyClick(f.tab->mmoNote, Qt::Key_B);
    QTest::keyClick(f.tab->tvNote, Qt::Key_Up);
    QCOMPARE(f.tab->mmoNote->toPlainText(), QStringLiteral("aaa"));
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaa"));
    QCOMPARE(storedNote(env, 2), QStringLiteral("1:b"));
}

// Nothing of the note shown before carries over: no undoing into the new note
// (which would write the old text there), no selection, the view at its top.
void TestNotes::shownNoteStartsAfresh()
{
    TestEnv env;
    NotesFixture f;
    // B gets 2000 lines so that the box can scroll away from its top.
    NoteStore.TypeID = 2;
    NoteStore.ReMark = QStringLiteral("line\n").repeated(2000);
    NoteStore.AddNote();
    NoteBox* box = f.tab->mmoNote;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("B")));
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Z);
    // Typing z leaves undo history, and the anchored move leaves a selection, so the loop below
    // starts from a dirty state.
    box->moveCursor(QTextCursor::Up, QTextCursor::KeepAnchor);
    QVERIFY(box->document()->isUndoAvailable());
    QVERIFY(box->verticalScrollBar()->value() > 0);

    // Both switches are checked: away from B, then back to B itself.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        f.tab->tvNote->setCurrentItem(f.group(name));
        QCOMPARE(box->textCursor().position(), 0);
        QVERIFY(!box->textCursor().hasSelection());
        QCOMPARE(box->verticalScrollBar()->value(), 0);
        QVERIFY(!box->document()->isUndoAvailable());
        QVERIFY(!box->document()->isModified());
    }
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    // With no undo history carried over, Ctrl+Z in A changes nothing. B keeps its "z".
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), QStringLiteral("aaa"));
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaa"));
    QCOMPARE(storedNote(env, 2), QStringLiteral("1:") + QStringLiteral("line\n").repeated(2000) + QStringLiteral("z"));
}

// The tab remembers what it stored last instead of reading it back at every
// keystroke: a change from elsewhere must still be seen.
void TestNotes::typingAfterAnotherProgramWrote()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    f.tab->mmoNote->moveCursor(QTextCursor::End);
    QTest::keyClick(f.tab->mmoNote, Qt::Key_B);
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaab"));
    {
        DbConnection other;
        other.open(env.dbPath());
        // The block closes the other connection once the update is done.
        other.exec(QStringLiteral("update NoteBook set ReMark='zzz' where TypeID=1"));
    }
    // The last letter typed over by itself: the box's text is what the tab wrote last.
    QTextCursor last = f.tab->mmoNote->textCursor();
    last.movePosition(QTextCursor::End);
    last.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    f.tab->mmoNote->setTextCursor(last);
    // The box text is unchanged by this key, yet the stored "zzz" must be replaced, so a write
    // cannot be skipped just because the text equals what was last written.
    QTest::keyClick(f.tab->mmoNote, Qt::Key_B);
    QCOMPARE(f.tab->mmoNote->toPlainText(), QStringLiteral("aaab"));
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaab"));
}

void TestNotes::deletingGroupTakesItsNote()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    // The test messages answer No unless told otherwise, so the group and its note stay.
    f.tab->NDelNoteType->trigger(); // answered No
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaa"));
    QVERIFY(f.group(QStringLiteral("A")));

    // From here on, confirmations are answered Yes.
    env.messages.answer(true);
    f.tab->NDelNoteType->trigger();
    QVERIFY(!f.group(QStringLiteral("A")));
    QCOMPARE(storedNote(env, 1), QStringLiteral("0:"));
    // The box shows the note of whatever group is selected now.
    QTreeWidgetItem* now = f.tab->tvNote->currentItem();
    QVERIFY(now);
    // Only group 1 ever had a note, so any other selected group must show an empty box.
    QCOMPARE(f.tab->mmoNote->toPlainText(), TZentTree::SelfIndexOf(now) == 1 ? QStringLiteral("aaa") : QString());
}

void TestNotes::newGroupStartsEmpty()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    env.messages.answer(true);
    f.tab->NDelNoteType->trigger();
    // The top-level item is selected before adding.
    f.tab->tvNote->setCurrentItem(f.tab->tvNote->topLevelItem(0));
    // The poller must be set up before trigger(), which blocks in the modal dialog. It types the
    // name "C" and accepts with Return.
    ModalPoller poller([](QDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edtName")), QStringLiteral("C"));
        QTest::keyClick(d, Qt::Key_Return);
    });
    f.tab->NAddNoteType->trigger();
    QVERIFY(poller.handled());
    QCOMPARE(f.tab->tvNote->currentItem()->text(0), QStringLiteral("C"));
    // Group 1 was deleted; the new group takes number 3 here, but even number 1
    // reused would find no note left behind.
    QCOMPARE(f.tab->mmoNote->toPlainText(), QString());
    // Neither the deleted group's note nor the new group leaves a row.
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from NoteBook")), 0);
}

void TestNotes::dateKeysAreWritten()
{
    // The environment runs on a fixed clock, so the inserted text is predictable.
    TestEnv env(true, QDateTime(QDate(2024, 3, 15), QTime(8, 5, 9)));
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    QTextCursor c = f.tab->mmoNote->textCursor();
    // The selection covers the middle letter of "aaa".
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    f.tab->mmoNote->setTextCursor(c);
    // Ctrl+Shift+D replaces the selected letter with the date and stores the result at once.
    QTest::keyClick(f.tab->mmoNote, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:a2024-03-15a"));
    // Ctrl+T inserts date and time at the caret, right after the date just typed, with the hours
    // and seconds zero-padded (8:05:09 becomes "08:05:09").
    QTest::keyClick(f.tab->mmoNote, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:a2024-03-152024-03-15 08:05:09a"));
}

void TestNotes::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("foundAt"); // -1: caret back at the start
    // The caret is at 0, and "ABC" at 3 matches because Latin case is ignored.
    QTest::newRow("latin in any case") << "xx ABC abc"
                                       << "abc" << 0 << 0 << 3;
    // With 3..6 selected, the search starts after the selection and finds 7.
    QTest::newRow("next after the selection") << "xx ABC abc"
                                              << "abc" << 3 << 3 << 7;
    // No match follows 7..10, so the caret returns to 0.
    QTest::newRow("after the last: back to start") << "xx ABC abc"
                                                   << "abc" << 7 << 3 << -1;
    // A match the caret sits inside (0) is skipped; the next one is at 3.
    QTest::newRow("caret inside a word") << "abcabc"
                                         << "abc" << 1 << 0 << 3;
    QTest::newRow("chinese only exactly") << "记事本 记事"
                                          << "事本" << 0 << 0 << 1;
    // "ÄÖ" at 0 is skipped, because case folding applies only to Latin letters.
    QTest::newRow("no case folding beyond latin") << "ÄÖ äö"
                                                  << "äö" << 0 << 0 << 3;
    // In "ab abc ab x", "ab" at 3 is followed by "c", so the trailing blank rules it out and 7 is
    // found.
    QTest::newRow("trailing blank must follow") << "ab abc ab x"
                                                << "ab " << 1 << 0 << 7;
    QTest::newRow("empty query") << "abc"
                                 << "" << 2 << 0 << -1;
    QTest::newRow("not found") << "abc"
                               << "z" << 1 << 1 << -1;
}

void TestNotes::search()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, foundAt);
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("B")));
    // The text is set directly, not typed, to give the search a known document.
    f.tab->mmoNote->setPlainText(text);
    QTextCursor c = f.tab->mmoNote->textCursor();
    c.setPosition(selStart);
    c.setPosition(selStart + selLength, QTextCursor::KeepAnchor);
    f.tab->mmoNote->setTextCursor(c);
    f.tab->edtQuery->setText(query);
    // Clicking btn2 runs the search from the current selection.
    f.tab->btn2->click();
    const QTextCursor after = f.tab->mmoNote->textCursor();
    if (foundAt < 0) {
        QCOMPARE(after.position(), 0);
        QVERIFY(!after.hasSelection());
    } else {
        QCOMPARE(after.selectionStart(), foundAt);
        QCOMPARE(after.selectionEnd(), foundAt + static_cast<int>(query.size()));
        // On a hit, focus moves to the box, so the selection is visible and typing can continue.
        QCOMPARE(f.window.focusWidget(), f.tab->mmoNote);
    }
}

void TestNotes::failedLoadBlocksWriting()
{
    TestEnv env;
    NotesFixture f;
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("A")));
    // Renaming the table makes the next note load fail.
    ExecSQL(QStringLiteral("alter table NoteBook rename to Gone"));
    f.tab->tvNote->setCurrentItem(f.group(QStringLiteral("B")));
    // The failure is reported exactly once, with the expected error text.
    QCOMPARE(env.messages.boxes().size(), 1);
    QVERIFY(env.messages.boxes().first().text.startsWith(QStringLiteral("数据库查询错误，请检查！")));
    // A's text is not left on show for B, and nothing typed goes anywhere.
    QCOMPARE(f.tab->mmoNote->toPlainText(), QString());
    QVERIFY(f.tab->mmoNote->isReadOnly());
    // The table is restored before the key is sent. Any write attempt would now succeed, so an
    // absent row proves that the box blocked it.
    ExecSQL(QStringLiteral("alter table Gone rename to NoteBook"));
    QTest::keyClick(f.tab->mmoNote, Qt::Key_Z);
    QCOMPARE(storedNote(env, 2), QStringLiteral("0:"));
    QCOMPARE(storedNote(env, 1), QStringLiteral("1:aaa"));
}

// QTEST_MAIN supplies main(), creating the application object that the widgets need.
QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
