// Group trees and the new-group dialog: loading, numbering, names, rename in
// place, deletion with its checks, and the dialog's own rules.
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "frame/TFormMain.h"
#include "groups/TFormAddType.h"
#include "groups/TZentTree.h"
#include "notes/NotesTab.h"
#include "store/SqlText.h"
#include "store/TDbAccess.h"
#include "urls/UrlsTab.h"
#include "widgets/TZentDBGrid.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A tree over a fresh NoteType table holding the given rows (self, parent, name).
struct Fixture
{
    // Inserts every row before the tree is built, because the shown tests expect LoadTree to place
    // only rows present at load time. The caption becomes the text of the single top item, which
    // stands for group number 0.
    explicit Fixture(std::initializer_list<std::tuple<int, int, const char*>> rows,
                     const QString& caption = QStringLiteral("根目录"))
    {
        // Names arrive as UTF-8 literals and go through fromUtf8, so Chinese group names in a row
        // list survive intact.
        for (const auto& [self, parent, name] : rows) {
            addGroup(QStringLiteral("NoteType"), self, parent, QString::fromUtf8(name));
        }
        tree = new TZentTree(&view, caption, QStringLiteral("NoteType"), TZentTree::FolderImages());
        tree->LoadTree();
    }
    // Searches every level for an exact text match and returns the first hit, or nullptr when no
    // item carries the name. That lets a test assert that a row was never placed, as with the row
    // numbered 0.
    QTreeWidgetItem* find(const QString& name) const
    {
        const auto items = view.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    void select(const QString& name)
    {
        // An unknown name passes nullptr, which clears the current item rather than keeping the
        // old one.
        view.setCurrentItem(find(name));
    }
    // (self, parent, name) of every table row, by number.
    QStringList rows() const
    {
        // Ordering by SelfIndex keeps the list stable, so whole lists can be compared after adds,
        // renames and deletes.
        DbAccess->OpenQuery(QStringLiteral("select SelfIndex,ParentIndex,TypeName from NoteType order by SelfIndex"));
        QStringList out;
        for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
            // Each row becomes "self/parent/name"; for example, row (8, 1, "sub of one") reads
            // "8/1/sub of one".
            out << QStringLiteral("%1/%2/%3")
                       .arg(q.textAt(q.recNo(), 0), q.textAt(q.recNo(), 1), q.textAt(q.recNo(), 2));
        }
        return out;
    }
    QTreeWidget view;
    TZentTree* tree = nullptr;
};

// total_changes() is SQLite's running count of rows written on this connection. If it is equal
// before and after an action, that action wrote nothing.
qint64 changes()
{
    return QueryInt(QStringLiteral("select total_changes()"));
}

} // namespace

class TestGroups : public QObject
{
    Q_OBJECT

private slots:
    void loadPlacesEveryRow();
    void numbering();
    void namesMustBeUniqueAcrossTheTree();
    void renameInPlace();
    void deleteChecks_data();
    void deleteChecks();
    void deleteRemovesGroupAndChildRowsTogether();
    void deleteTakesWhatTheGroupHolds_data();
    void deleteTakesWhatTheGroupHolds();
    void addGroupDialogFromTree();
    void addTypeDialogRules();
    void dateKeysInName();
    void menuActsOnTheGroupUnderThePointer_data();
    void menuActsOnTheGroupUnderThePointer();
    void renameToBlankIsRefused_data();
    void renameToBlankIsRefused();
    void longNameShowsWholeInItsTip();
};

void TestGroups::loadPlacesEveryRow()
{
    TestEnv env;
    // C is listed after the orphan and after its own parent's parent. Placement therefore cannot
    // rely on rows coming in parent-first order.
    Fixture f({{0, 0, "phantom"}, {1, 0, "A"}, {2, 1, "B"}, {5, 99, "orphan"}, {3, 2, "C"}});
    QTreeWidgetItem* root = f.view.topLevelItem(0);
    QCOMPARE(f.view.topLevelItemCount(), 1);
    QCOMPARE(root->text(0), QStringLiteral("根目录"));
    QVERIFY(root->isExpanded());
    // The root holds A and also "orphan", whose parent 99 does not exist. The row numbered 0
    // collides with the root's own number and is not shown at all.
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("A"));
    QCOMPARE(root->child(1)->text(0), QStringLiteral("orphan"));
    QCOMPARE(f.find(QStringLiteral("C"))->parent(), f.find(QStringLiteral("B")));
    QVERIFY(!f.find(QStringLiteral("phantom")));
    // Right after loading, nothing is current, and CurrentIndex then reports 0, the root's number.
    QVERIFY(!f.tree->Selected());
    QCOMPARE(f.tree->CurrentIndex(), 0);
    // MaxIndex counts every row in the table, including the orphan, so the result is 5, not 3.
    QCOMPARE(f.tree->MaxIndex(), 5);
    f.select(QStringLiteral("C"));
    // The path joins captions from the top item down with "->". Selecting the top item alone gives
    // just the caption.
    QCOMPARE(f.tree->SelectedPath(), QStringLiteral("根目录->A->B->C"));
    f.select(QStringLiteral("根目录"));
    QCOMPARE(f.tree->SelectedPath(), QStringLiteral("根目录"));
}

void TestGroups::numbering()
{
    TestEnv env;
    {
        Fixture empty({});
        // An empty table gives 0, so the first group gets number 1 under parent 0. The delete
        // afterwards empties the table for the next fixture.
        QCOMPARE(empty.tree->MaxIndex(), 0);
        empty.select(QStringLiteral("根目录"));
        empty.tree->AddGroup(QStringLiteral("first"));
        QCOMPARE(empty.rows(), QStringList{QStringLiteral("1/0/first")});
        ExecSQL(QStringLiteral("delete from NoteType"));
    }
    Fixture f({{1, 0, "one"}, {2, 0, "two"}, {7, 2, "seven"}});
    f.select(QStringLiteral("one"));
    // With the numbers 1, 2 and 7 in use, the new number is the largest plus one (8), not the
    // first gap (3). Its parent is the selected group, and the selection stays on that group.
    QTreeWidgetItem* eight = f.tree->AddGroup(QStringLiteral("sub of one"));
    QCOMPARE(TZentTree::SelfIndexOf(eight), 8);
    QCOMPARE(TZentTree::ParentIndexOf(eight), 1);
    QCOMPARE(eight->parent(), f.find(QStringLiteral("one")));
    QCOMPARE(f.view.currentItem(), f.find(QStringLiteral("one")));

    // The largest number, once deleted, is taken again.
    f.select(QStringLiteral("sub of one"));
    // Queues a Yes for the confirmation box so that DeleteGroup goes through.
    env.messages.answer(true);
    f.tree->DeleteGroup();
    f.select(QStringLiteral("two"));
    // With 8 gone, the largest number is 7 again, so 8 is handed out once more.
    QCOMPARE(TZentTree::SelfIndexOf(f.tree->AddGroup(QStringLiteral("again"))), 8);

    // A number some other tree of the table has used is not.
    ExecSQL(QStringLiteral("insert into NoteType values (20,0,'elsewhere')"));
    // Row 20 was inserted after the load and is not in the tree. Because 21 follows it, the number
    // must come from the table, not from the loaded items.
    QCOMPARE(TZentTree::SelfIndexOf(f.tree->AddGroup(QStringLiteral("after"))), 21);
    // Nor is one that a note left without its group is still filed under: the
    // new group would show that note.
    ExecSQL(QStringLiteral("insert into NoteBook values (30, 'my bank PIN is 1234')"));
    // The note is filed under group 30, so the next number skips past 30 to 31.
    QCOMPARE(TZentTree::SelfIndexOf(f.tree->AddGroup(QStringLiteral("fresh"))), 31);
}

void TestGroups::namesMustBeUniqueAcrossTheTree()
{
    TestEnv env;
    Fixture f({{1, 0, "A"}, {2, 1, "deep"}, {3, 0, "B"}});
    f.select(QStringLiteral("B"));
    const QStringList before = f.rows();
    // The three taken names are the root's caption, a grandchild under another branch, and a
    // sibling. Each is tried once by AddGroup and once by RenameGroup, giving six refusals.
    for (const QString& taken : {QStringLiteral("根目录"), QStringLiteral("deep"), QStringLiteral("A")}) {
        Guarded([&] { f.tree->AddGroup(taken); });
        Guarded([&] { f.tree->RenameGroup(taken); });
    }
    QCOMPARE(env.messages.texts(), QStringList(6, QStringLiteral("该名称已经存在，请重新输入！")));
    // After all six refusals, no row has changed and the selected group B still shows its old
    // name.
    QCOMPARE(f.rows(), before);
    QCOMPARE(f.find(QStringLiteral("B"))->text(0), QStringLiteral("B"));
    // Case and blanks count: these are new names.
    f.tree->AddGroup(QStringLiteral("a"));
    f.tree->AddGroup(QStringLiteral("A "));
    f.tree->AddGroup(QStringLiteral("a'b@#@c -- x"));
    // The three new groups get 4, 5 and 6 under B (3). Each is stored exactly as given: lower
    // case, a trailing blank, and quote and dash characters.
    QCOMPARE(f.rows().mid(3), (QStringList{"4/3/a", "5/3/A ", "6/3/a'b@#@c -- x"}));
}

void TestGroups::renameInPlace()
{
    TestEnv env;
    Fixture f({{1, 0, "A"}, {2, 0, "B"}});
    // The view is shown and exposed before any editing, because the inline editor opens inside the
    // visible view's viewport.
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // editTo opens the label editor on the current item, replaces its whole text with the typed
    // keys, then commits with Return or drops the edit with Escape.
    auto editTo = [&](const QString& text, int key) {
        f.tree->RenameInPlace();
        auto* editor = f.view.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
        // The commit is reported through a posted call: deliver it now, however
        // slow the machine (a fixed wait was too short under load).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // And the closed editor goes, so that the next edit finds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    f.select(QStringLiteral("A"));
    editTo(QStringLiteral("Alpha"), Qt::Key_Return);
    // The renamed item stays current and its row is written. The item's editable flag is not left
    // set afterwards.
    QCOMPARE(f.find(QStringLiteral("Alpha")), f.view.currentItem());
    QCOMPARE(f.rows(), (QStringList{"1/0/Alpha", "2/0/B"}));
    QVERIFY(!(f.view.currentItem()->flags() & Qt::ItemIsEditable));

    // Escape drops the typed text, so the row keeps "Alpha".
    editTo(QStringLiteral("ignored"), Qt::Key_Escape);
    QCOMPARE(f.rows(), (QStringList{"1/0/Alpha", "2/0/B"}));

    // Committing the unchanged name must not write any row.
    const qint64 before = changes();
    editTo(QStringLiteral("Alpha"), Qt::Key_Return);
    QCOMPARE(changes(), before);

    // Renaming to the sibling's name is refused with one message, and the label goes back to
    // "Alpha".
    editTo(QStringLiteral("B"), Qt::Key_Return);
    QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("该名称已经存在，请重新输入！")});
    QCOMPARE(f.view.currentItem()->text(0), QStringLiteral("Alpha"));

    // Not for the root, and not with nothing selected.
    f.select(QStringLiteral("根目录"));
    f.tree->RenameInPlace();
    // An editor from an earlier edit may still be a child of the viewport, so an existing but
    // hidden editor also passes the check.
    QVERIFY(!f.view.viewport()->findChild<QLineEdit*>() || !f.view.viewport()->findChild<QLineEdit*>()->isVisible());
    f.view.setCurrentItem(nullptr);
    f.tree->RenameInPlace();
    QVERIFY(!f.view.viewport()->findChild<QLineEdit*>() || !f.view.viewport()->findChild<QLineEdit*>()->isVisible());
    // Renaming with nothing selected is refused and touches no row.
    Guarded([&] { f.tree->RenameGroup(QStringLiteral("nobody")); });
    // last() is used because the duplicate-name message from earlier in this test is already
    // recorded.
    QCOMPARE(env.messages.texts().last(), QStringLiteral("请选择要重命名的分组！"));
    QCOMPARE(f.rows(), (QStringList{"1/0/Alpha", "2/0/B"}));
}

void TestGroups::deleteChecks_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("message");
    // An empty name here means no group is selected before the delete.
    QTest::newRow("nothing selected") << ""
                                      << "请选择要删除的分组！";
    QTest::newRow("root") << "根目录"
                          << "不能删除根分组！";
    // A keeps its child A1 even though it is collapsed, so the check must not depend on the child
    // being visible.
    QTest::newRow("has subgroups, collapsed") << "A"
                                              << "还有下级分组，不能删除该分组！";
    // No answer is queued for the confirmation box in this case, so it is declined and nothing is
    // deleted.
    QTest::newRow("answered No") << "B"
                                 << "";
}

void TestGroups::deleteChecks()
{
    QFETCH(QString, select);
    QFETCH(QString, message);
    TestEnv env;
    Fixture f({{1, 0, "A"}, {2, 1, "A1"}, {3, 0, "B"}});
    f.find(QStringLiteral("A"))->setExpanded(false);
    if (!select.isEmpty()) {
        f.select(select);
    }
    const QStringList before = f.rows();
    // In every case, both the rows and the root's two children stay as they were.
    Guarded([&] { f.tree->DeleteGroup(); });
    QCOMPARE(f.rows(), before);
    QCOMPARE(f.view.topLevelItem(0)->childCount(), 2);
    if (message.isEmpty()) {
        // The declined case produces exactly one box, the confirmation naming B. Every other case
        // produces only its error text, under the error caption.
        QCOMPARE(env.messages.boxes().size(), 1);
        QCOMPARE(env.messages.boxes().first().caption, QStringLiteral("确认"));
        QCOMPARE(env.messages.boxes().first().text, QStringLiteral("确定要删除 B 分组吗？"));
    } else {
        QCOMPARE(env.messages.texts(), QStringList{message});
        QCOMPARE(env.messages.boxes().first().caption, QStringLiteral("错误"));
    }
}

void TestGroups::deleteRemovesGroupAndChildRowsTogether()
{
    TestEnv env;
    Fixture f({{1, 0, "A"}, {2, 0, "B"}});
    // A subgroup this tree never loaded (made elsewhere after the load).
    ExecSQL(QStringLiteral("insert into NoteType values (3,2,'unseen')"));
    f.select(QStringLiteral("B"));
    env.messages.answer(true);
    f.tree->DeleteGroup();
    QCOMPARE(f.rows(), QStringList{QStringLiteral("1/0/A")});
    QVERIFY(!f.find(QStringLiteral("B")));
    // The tree's new selection is a real, selected group.
    QVERIFY(f.view.currentItem());
    QVERIFY(f.view.currentItem()->isSelected());
}

void TestGroups::deleteTakesWhatTheGroupHolds_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("records");
    QTest::newRow("notes") << "NoteType"
                           << "NoteBook";
    QTest::newRow("addresses") << "IEType"
                               << "IE";
}

void TestGroups::deleteTakesWhatTheGroupHolds()
{
    QFETCH(QString, table);
    QFETCH(QString, records);
    TestEnv env;
    addGroup(table, 1, 0, QStringLiteral("A"));
    addGroup(table, 2, 0, QStringLiteral("B"));
    // IE rows need their columns named, while NoteBook rows are inserted by position with the
    // group number first.
    const QString hold = records == QLatin1String("IE")
                             ? QStringLiteral("insert into IE(TypeID,IEUrl,IEName,ReMark) values (%1,'u','t','r')")
                             : QStringLiteral("insert into NoteBook values (%1,'text')");
    // kBatchSeparator joins the two inserts into one ExecSQL call, giving one record in each of
    // groups 1 and 2.
    ExecSQL(hold.arg(1) + kBatchSeparator + hold.arg(2));
    QTreeWidget view;
    // The tree is built directly rather than through Fixture, because the group table varies from
    // row to row of the data.
    TZentTree tree(&view, QStringLiteral("root"), table, TZentTree::FolderImages());
    tree.LoadTree();
    auto count = [&](int group) {
        return QueryInt(QStringLiteral("select count(*) from %1 where TypeID=%2").arg(records).arg(group));
    };
    auto select = [&](const QString& name) {
        view.setCurrentItem(view.findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    };

    // A failure while removing the records keeps the group too: all or nothing.
    ExecSQL(
        QStringLiteral("create trigger keep before delete on %1 begin select raise(abort,'kept'); end").arg(records));
    select(QStringLiteral("A"));
    env.messages.answer(true);
    Guarded([&] { tree.DeleteGroup(); });
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from %1").arg(table)), 2);
    QCOMPARE(count(1), 1);

    // With the trigger dropped, deleting A removes both A and its one record, while B's record
    // stays.
    ExecSQL(QStringLiteral("drop trigger keep"));
    select(QStringLiteral("A"));
    env.messages.answer(true);
    tree.DeleteGroup();
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from %1").arg(table)), 1);
    QCOMPARE(count(1), 0);
    QCOMPARE(count(2), 1);
}

void TestGroups::addGroupDialogFromTree()
{
    TestEnv env;
    Fixture f({{1, 0, "A"}});
    {
        // Nothing selected (the URL tree after start): under the root.
        f.view.setCurrentItem(nullptr);
        QString under;
        // ModalPoller runs the lambda on the dialog once it is open modally. Here the lambda reads
        // the position box, types a name and clicks OK.
        ModalPoller root([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormAddType*>(d);
            under = dlg->edtPos->text();
            dlg->edtName->setText(QStringLiteral("顶层"));
            dlg->btnOK->click();
        });
        QVERIFY(f.tree->AddGroupDlg());
        QCOMPARE(under, QStringLiteral("根目录"));
        QCOMPARE(f.view.currentItem()->parent(), f.view.topLevelItem(0));
        QCOMPARE(f.rows().last(), QStringLiteral("2/0/顶层"));
        // Both the row and the item are removed so that the next group, added under A, is numbered
        // 2 again.
        ExecSQL(QStringLiteral("delete from NoteType where SelfIndex=2"));
        delete f.view.currentItem();
    }

    f.select(QStringLiteral("A"));
    QString position;
    ModalPoller poller([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddType*>(d);
        QVERIFY(dlg);
        position = dlg->edtPos->text();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("新建组"));
        // The leading blank is kept: it is stored as typed, as the checks on the current item's
        // text and on the last row confirm. Return in the name box accepts the dialog just as OK
        // does.
        dlg->edtName->setText(QStringLiteral(" 子组"));
        QTest::keyClick(dlg->edtName, Qt::Key_Return);
    });
    QVERIFY(f.tree->AddGroupDlg());
    QVERIFY(poller.handled());
    // The position box shows the selected group's path from the root.
    QCOMPARE(position, QStringLiteral("根目录->A"));
    QCOMPARE(f.view.currentItem()->text(0), QStringLiteral(" 子组"));
    QCOMPARE(f.rows().last(), QStringLiteral("2/1/ 子组"));

    // Typing a character and then pressing Escape cancels the dialog. AddGroupDlg then returns
    // false, and no third row appears.
    ModalPoller cancel([](QDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edtName")), QStringLiteral("x"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QVERIFY(!f.tree->AddGroupDlg());
    QCOMPARE(f.rows().size(), 2);
}

void TestGroups::addTypeDialogRules()
{
    TestEnv env;
    struct Case
    {
        QString typed;
        int result;
        QString name;
        QStringList boxes;
    };
    // The two blank-only names are refused with a message, and the dialog stays open with the text
    // as typed. The Cancel click then closes it, giving mrCancel and an empty name. A name with
    // only a leading blank is accepted unchanged.
    const QList<Case> cases = {
        {QStringLiteral("   "), mrCancel, QString(), {QStringLiteral("名称不能为空!")}},
        {QStringLiteral("\t"), mrCancel, QString(), {QStringLiteral("名称不能为空!")}},
        {QStringLiteral(" lead"), mrOk, QStringLiteral(" lead"), {}},
    };
    for (const Case& c : cases) {
        env.messages.clear();
        bool stayedOpen = false;
        ModalPoller poller([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormAddType*>(d);
            // The position box is read-only, so only the name box can be typed into.
            QVERIFY(dlg->edtPos->isReadOnly());
            // The name box has the focus once the dialog is the active window.
            QVERIFY(QTest::qWaitForWindowActive(dlg));
            QVERIFY(dlg->edtName->hasFocus());
            dlg->edtName->setText(c.typed);
            dlg->btnOK->click();
            stayedOpen = dlg->isVisible();
            if (stayedOpen) {
                QCOMPARE(dlg->edtName->text(), c.typed);
                dlg->btnCancel->click();
            }
        });
        // ShowAddTypeDlg returns both the dialog result and the name, with the given caption as
        // the position.
        const auto [result, name] = ShowAddTypeDlg(QStringLiteral("根目录"));
        QCOMPARE(result, c.result);
        QCOMPARE(name, c.name);
        QCOMPARE(env.messages.texts(), c.boxes);
        QCOMPARE(stayedOpen, c.result == mrCancel);
        if (!c.boxes.isEmpty()) {
            QCOMPARE(env.messages.boxes().first().caption, QStringLiteral("提示"));
        }
    }
}

void TestGroups::dateKeysInName()
{
    // The clock is fixed at 2024-03-15 00:00:00, so the typed dates can be compared exactly.
    TestEnv env(true, QDateTime(QDate(2024, 3, 15), QTime(0, 0, 0)));
    TFormAddType dlg;
    // Ctrl+D types the date alone.
    QTest::keyClick(dlg.edtName, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(dlg.edtName->text(), QStringLiteral("2024-03-15"));
    // At exactly midnight Ctrl+T types the date alone.
    dlg.edtName->setText(QStringLiteral("ab"));
    dlg.edtName->setCursorPosition(1);
    QTest::keyClick(dlg.edtName, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    // The text is inserted at the cursor, between "a" and "b". With Shift held, Ctrl+T gives only
    // the date here.
    QCOMPARE(dlg.edtName->text(), QStringLiteral("a2024-03-15b"));
    // Advancing 3723 seconds (3600 + 120 + 3) moves the clock to 01:02:03. That time is what
    // Ctrl+T adds after the date.
    Clock::advance(3723);
    dlg.edtName->setText(QStringLiteral("ab"));
    dlg.edtName->setCursorPosition(1);
    QTest::keyClick(dlg.edtName, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(dlg.edtName->text(), QStringLiteral("a2024-03-15 01:02:03b"));
    // Keys typed into the read-only position box change nothing.
    QTest::keyClicks(dlg.edtPos, QStringLiteral("typed"));
    QCOMPARE(dlg.edtPos->text(), QString());
}

void TestGroups::menuActsOnTheGroupUnderThePointer_data()
{
    QTest::addColumn<bool>("urls");
    QTest::newRow("notes") << false;
    QTest::newRow("addresses") << true;
}

void TestGroups::menuActsOnTheGroupUnderThePointer()
{
    QFETCH(bool, urls);
    TestEnv env;
    // The groups go into the chosen table. Notes and addresses are added for both numbers, so
    // whichever tab is shown has content to display.
    const QString table = urls ? QStringLiteral("IEType") : QStringLiteral("NoteType");
    addGroup(table, 1, 0, QStringLiteral("B"));
    addGroup(table, 2, 0, QStringLiteral("D"));
    ExecSQL(QStringLiteral("insert into NoteBook values (1, 'note of B')") + kBatchSeparator +
            QStringLiteral("insert into NoteBook values (2, 'note of D')"));
    addUrl(1, "b.example", "address of B");
    addUrl(2, "d.example", "address of D");
    // The main window is built after the data exists, so its trees start with both groups.
    TFormMain window;
    window.show();
    window.pgc1->setCurrentWidget(urls ? static_cast<QWidget*>(window.ts1) : window.ts2);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = urls ? window.ts1->tvIE : window.ts2->tvNote;
    QMenu* menu = urls ? window.ts1->pmIEType : window.ts2->pmNoteType;
    QAction* remove = urls ? window.ts1->NDelIEType : window.ts2->NDelNoteType;
    QTreeWidgetItem* b = tree->topLevelItem(0)->child(0);
    QTreeWidgetItem* d = tree->topLevelItem(0)->child(1);
    const QPoint onD = tree->visualItemRect(d).center();
    // What the tab shows: the note, or the grid's titles.
    auto shown = [&] {
        if (!urls) {
            return window.ts2->mmoNote->toPlainText();
        }
        QAbstractItemModel* rows = window.ts1->DBGrid1->model();
        return rows->rowCount() == 1 ? rows->index(0, 1).data().toString() : QString();
    };

    // The right button's press moves the selection as the left one does.
    tree->setCurrentItem(b);
    // A right-button press and release at D's centre must move the current item from B to D, and
    // the tab must show D's content.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, onD);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, onD);
    QCOMPARE(tree->currentItem(), d);
    QCOMPARE(shown(), urls ? QStringLiteral("address of D") : QStringLiteral("note of D"));

    // However the menu is asked for, it opens on the group under the pointer.
    tree->setCurrentItem(b);
    QCOMPARE(shown(), urls ? QStringLiteral("address of B") : QStringLiteral("note of B"));
    // The context menu event is sent straight to the viewport at D's centre. This is another way
    // the menu can be asked for, besides the mouse press above.
    QContextMenuEvent request(QContextMenuEvent::Mouse, onD, tree->viewport()->mapToGlobal(onD));
    QApplication::sendEvent(tree->viewport(), &request);
    // QTRY_VERIFY polls until the menu is visible.
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(tree->currentItem(), d);
    QCOMPARE(shown(), urls ? QStringLiteral("address of D") : QStringLiteral("note of D"));
    // No answer is queued, so the single confirmation naming D is declined and the table keeps
    // both groups.
    remove->trigger(); // answered No
    menu->close();
    QCOMPARE(env.messages.texts().size(), 1);
    QVERIFY2(env.messages.texts().first().startsWith(QStringLiteral("确定要删除 D 分组")),
             qPrintable(env.messages.texts().first()));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from %1").arg(table)), 2);
}

void TestGroups::renameToBlankIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tab") << "\t";
}

void TestGroups::renameToBlankIsRefused()
{
    QFETCH(QString, typed);
    TestEnv env;
    Fixture f({{1, 0, "A"}});
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.select(QStringLiteral("A"));
    f.tree->RenameInPlace();
    auto* editor = f.view.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // setText puts the exact blank string into the editor, and Return then commits it.
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit is delivered through a posted call, so posted events are flushed before checking.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Refused as the new-group dialog refuses it, in the same box.
    QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("名称不能为空!")});
    QCOMPARE(env.messages.boxes().first().caption, QStringLiteral("提示"));
    QCOMPARE(f.find(QStringLiteral("A")), f.view.currentItem());
    QCOMPARE(f.rows(), QStringList{QStringLiteral("1/0/A")});
    // Also when asked for without the label edit.
    QVERIFY(!f.tree->RenameGroup(typed));
    QCOMPARE(f.rows(), QStringList{QStringLiteral("1/0/A")});
}

void TestGroups::longNameShowsWholeInItsTip()
{
    TestEnv env;
    // This name is 56 characters long (12 + 40 + 4), far wider than a 200-pixel view.
    const QString longName =
        QStringLiteral("一个很长很长的分组名称，") + QString(40, QChar(u'长')) + QStringLiteral("到此为止");
    Fixture f({{1, 0, "短"}});
    f.select(QStringLiteral("短"));
    f.tree->AddGroup(longName);
    // A tip for the whole view is set so that the test can tell it apart from a per-item tip.
    f.view.setToolTip(QStringLiteral("点右键可以新建、修改和删除分组"));
    f.view.resize(200, 300);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // tipAt hides any tip still showing, sends a tooltip help event at the centre of the named
    // item, and returns whatever text QToolTip then shows.
    auto tipAt = [&](const QString& name) -> QString {
        QToolTip::hideText();
        const QPoint at = f.view.visualItemRect(f.find(name)).center();
        QHelpEvent tip(QEvent::ToolTip, at, f.view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.view.viewport(), &tip);
        return QToolTip::text();
    };
    // Cut short in the tree (no wider than it), whole in the tip.
    QVERIFY(f.view.visualItemRect(f.find(longName)).right() <= f.view.viewport()->width());
    QCOMPARE(tipAt(longName), longName);
    // A name that fits keeps the tree's own tip.
    QCOMPARE(tipAt(QStringLiteral("短")), QStringLiteral("点右键可以新建、修改和删除分组"));
    QToolTip::hideText();
}

QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
