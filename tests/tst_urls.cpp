// Saved web addresses: the store and its grid, the striped sortable grid, the
// button edit, the editors with the clipboard rule and the group picker, and
// the tab's commands.
#include "ModalPoller.h"
#include "Seed.h"
#include "TestEnv.h"
#include "frame/TFormMain.h"
#include "groups/TFormAddType.h"
#include "groups/TZentTree.h"
#include "store/SqlText.h"
#include "store/TDbAccess.h"
#include "store/TIE.h"
#include "urls/TFormAddIE.h"
#include "urls/TFormViewIEType.h"
#include "urls/UrlsTab.h"
#include "widgets/TZentDBGrid.h"
#include "widgets/TZentEdtBut.h"

#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The grid's titles of the visible columns, and one column's texts.
QStringList titles(QTableView* grid)
{
    QStringList out;
    // Goes by model order and logical index, not by the header's visual order, and leaves hidden
    // columns out, so the four-column grid with its ID column hidden yields three titles.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c)) {
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    return out;
}

// Reads the display text of every row in model column c, hidden or not, so column 0 gives the
// record IDs as text.
QStringList column(QTableView* grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        out << grid->model()->index(r, c).data().toString();
    }
    return out;
}

// Packs each IE row as "TypeID:IEUrl:IEName:ReMark" in the order the query returns them, so an
// empty remark leaves a trailing colon, as in "2:b:b:".
QString storedUrls()
{
    DbAccess->OpenQuery(QStringLiteral("select TypeID || ':' || IEUrl || ':' || IEName || ':' || ReMark from IE"));
    QStringList out;
    // Walks the same DbAccess->Query object the statement above opened, so the open must come
    // first.
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        out << q.value(0).toString();
    }
    // Rows are joined with '|'; a table with no rows gives an empty string.
    return out.join(QLatin1Char('|'));
}

} // namespace

// QTEST_MAIN runs each private slot as one test case, in declaration order. Every test slot starts
// its own TestEnv. The _data slot does not, and only feeds clipboardRule one row at a time.
class TestUrls : public QObject
{
    Q_OBJECT

private slots:
    void fillGridByGroup();
    void deleteByTypeRemovesExactlyItsAddresses();
    void titleClickSorts();
    void stripesFollowTheOrder();
    void buttonEdit();
    void clipboardRule_data();
    void clipboardRule();
    void saveAndContinue();
    void textsStayAsTyped();
    void modifyKeepsUnknownGroupNumber();
    void pickerChoosesAndCreates();
    void tabCommands();
    void openAddress();
    void pickerGroupShowsInTabAtOnce();
    void longTitleTakesHalfTheGrid();
    void sortOrderSurvivesChanges();
    void addSaysWhereSaved();
    void groupDeleteQuestionCounts();
    void gridFollowsTheSelection();
    void savedAddressesShowAndFit();
};

// Four addresses: one at number 0, one under group 1, one under group 2, and one under 99, which
// has no IEType row.
void TestUrls::fillGridByGroup()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    addGroup(QStringLiteral("IEType"), 2, 1, QStringLiteral("A1"));
    addUrl(0, "root.example", "root");
    addUrl(1, "a.example", "a", "two\nlines");
    addUrl(2, "a1.example", "a1");
    addUrl(99, "gone.example", "vanished group");
    UrlsTab tab;
    TZentDBGrid& grid = *tab.DBGrid1;
    // Number 0 lists every address in insertion order, including the one whose group 99 is
    // missing.
    tab.FillGrid(0);
    // Column 0 is hidden, so only title, remark and address show.
    QCOMPARE(titles(&grid), (QStringList{"标题", "备注", "网址"}));
    QCOMPARE(column(&grid, 1), (QStringList{"root", "a", "a1", "vanished group"}));
    // Number 1 lists only TypeID 1; the address stored under 2 is not pulled in.
    tab.FillGrid(1);
    QCOMPARE(column(&grid, 1), QStringList{"a"});
    // The remark's newline stays in the cell text.
    QCOMPARE(column(&grid, 2), QStringList{"two\nlines"});
    // A number with neither a group nor addresses gives no rows, but the same three titles.
    tab.FillGrid(7);
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(titles(&grid), (QStringList{"标题", "备注", "网址"}));

    // LoadIE takes the ID as a string; the test counts on IDs numbered from 1 in insertion order,
    // so "4" is the address in group 99.
    IEStore.LoadIE(QStringLiteral("4"));
    QCOMPARE(IEStore.TypeID, 99);
    // A missing group leaves TypeName empty, and LoadIE still loads the row.
    QCOMPARE(IEStore.TypeName, QString());
    // "2" is the address in group 1, whose name comes from IEType.
    IEStore.LoadIE(QStringLiteral("2"));
    QCOMPARE(IEStore.TypeName, QStringLiteral("A"));
    QCOMPARE(IEStore.ReMark, QStringLiteral("two\nlines"));
}

void TestUrls::deleteByTypeRemovesExactlyItsAddresses()
{
    TestEnv env;
    addUrl(1, "a", "a");
    addUrl(2, "b", "b");
    addUrl(1, "c", "c");
    UrlsTab tab;
    TZentDBGrid& grid = *tab.DBGrid1;
    tab.FillGrid(0);
    // A width set before the delete shows whether the refreshed grid keeps its column setup.
    grid.setColumnWidth(1, 123);
    // DeleteByType takes the number as a string and removes both TypeID 1 rows, leaving only group
    // 2's.
    IEStore.DeleteByType(QStringLiteral("1"));
    QCOMPARE(storedUrls(), QStringLiteral("2:b:b:"));
    // The grid re-ran its statement and kept its columns.
    QCOMPARE(column(&grid, 1), QStringList{"b"});
    QVERIFY(grid.isColumnHidden(0));
    QCOMPARE(grid.columnWidth(1), 123);
}

void TestUrls::titleClickSorts()
{
    TestEnv env;
    addUrl(0, "u2", "beta");
    addUrl(0, "u1", "Alpha");
    addUrl(0, "u3", "gamma");
    UrlsTab tab;
    TZentDBGrid& grid = *tab.DBGrid1;
    tab.FillGrid(0);
    // Held by const reference so each step can read the sort clause the click left on GridQuery.
    const ResultSet& rows = DbAccess->GridQuery;
    struct Step
    {
        int column;
        QString sort;
        QStringList titles;
        QStringList order;
    };
    // Each step clicks model column 1 (title) or 3 (address) and gives the expected sort clause,
    // marked titles and title order. A third click on the same column expects "标题 " with a
    // trailing blank and ascending order again. Moving to another column starts that one
    // ascending.
    const QList<Step> steps = {
        {1, "标题", {"▲标题", "备注", "网址"}, {"Alpha", "beta", "gamma"}},
        {1, "标题 DESC", {"▼标题", "备注", "网址"}, {"gamma", "beta", "Alpha"}},
        {1, "标题 ", {"▲标题", "备注", "网址"}, {"Alpha", "beta", "gamma"}},
        {3, "网址", {"标题", "备注", "▲网址"}, {"Alpha", "beta", "gamma"}},
        {3, "网址 DESC", {"标题", "备注", "▼网址"}, {"gamma", "beta", "Alpha"}},
    };
    for (const Step& step : steps) {
        // Emitting the header's signal stands in for a mouse click.
        grid.horizontalHeader()->sectionClicked(step.column);
        QCOMPARE(rows.sortOrder(), step.sort);
        QCOMPARE(titles(&grid), step.titles);
        QCOMPARE(column(&grid, 1), step.order);
    }
    // Opening the query again brings its own order and unmarked titles.
    tab.FillGrid(0);
    QCOMPARE(titles(&grid), (QStringList{"标题", "备注", "网址"}));
    // Without a sort clause the rows come back in insertion order: beta, Alpha, gamma.
    QCOMPARE(column(&grid, 1), (QStringList{"beta", "Alpha", "gamma"}));
}

void TestUrls::stripesFollowTheOrder()
{
    TestEnv env;
    addUrl(0, "u1", "c");
    addUrl(0, "u2", "a");
    addUrl(0, "u3", "b");
    UrlsTab tab;
    TZentDBGrid& grid = *tab.DBGrid1;
    // Large enough for all three rows to be painted in the grab.
    grid.resize(400, 200);
    tab.FillGrid(0);
    // Selection and current index are cleared so no highlight covers the stripe. One pixel is read
    // 3 px inside the right edge of column 3, at the vertical centre of rows 0 to 2.
    auto sampleRows = [&grid] {
        grid.clearSelection();
        grid.setCurrentIndex(QModelIndex());
        const QImage image = grid.viewport()->grab().toImage();
        QList<QColor> colours;
        for (int r = 0; r < 3; ++r) {
            const QRect cell = grid.visualRect(grid.model()->index(r, 3));
            colours << image.pixelColor(cell.right() - 3, cell.center().y());
        }
        return colours;
    };
    // Row 0 and row 2 take GridOddColor, and row 1 takes the other colour.
    const QList<QColor> stripes{grid.GridOddColor, QColor(255, 251, 240), grid.GridOddColor};
    QCOMPARE(sampleRows(), stripes);
    // After sorting, the same colour list is expected, so stripes go by displayed row position,
    // not by record.
    grid.TitleClick(1);
    QCOMPARE(column(&grid, 1), (QStringList{"a", "b", "c"}));
    QCOMPARE(sampleRows(), stripes);
}

void TestUrls::buttonEdit()
{
    TestEnv env;
    QWidget host;
    auto* edit = new TZentEdtBut(&host);
    // Read-only, yet the button below still clicks, and the text stays as it was.
    edit->setReadOnly(true);
    edit->setText(QStringLiteral("组"));
    edit->resize(200, 22);
    host.show();
    // The button is square, and the right text margin equals its side so text does not run under
    // it.
    const int side = edit->button()->width();
    QCOMPARE(edit->button()->height(), side);
    QCOMPARE(edit->textMargins().right(), side);
    // The button's right edge is the edit's last pixel, 2 px further in when the edit has a frame.
    QCOMPARE(edit->button()->geometry().right(), edit->width() - 1 - (edit->hasFrame() ? 2 : 0));
    // Hiding the button also drops the text margin to 0.
    edit->setButVisible(false);
    QCOMPARE(edit->textMargins().right(), 0);
    QVERIFY(!edit->button()->isVisible());
    edit->setButVisible(true);
    // After a taller resize the button stays square, the margin follows its width, and its right
    // edge stays within 3 px of the edit's right side.
    edit->resize(300, 30);
    QCOMPARE(edit->button()->width(), edit->button()->height());
    QCOMPARE(edit->textMargins().right(), edit->button()->width());
    QVERIFY(edit->button()->geometry().right() >= 300 - 3);
    // Icons are compared as 10×10 images, since QIcon objects do not compare by content.
    edit->setButtonBmp(TZentEdtBut::ZentFind);
    QCOMPARE(edit->button()->icon().pixmap(10, 10).toImage(),
             TZentEdtBut::GetButtonGlyph(TZentEdtBut::ZentFind).pixmap(10, 10).toImage());
    int clicks = 0;
    QObject* sender = nullptr;
    // OnButClick carries the sending object, recorded here to check it is the edit itself.
    connect(edit, &TZentEdtBut::OnButClick, this, [&](QObject* s) {
        ++clicks;
        sender = s;
    });
    // One click gives one signal from the edit and puts focus on the edit. The button itself never
    // takes focus.
    edit->button()->click();
    QCOMPARE(clicks, 1);
    QCOMPARE(sender, edit);
    QCOMPARE(host.focusWidget(), edit);
    QCOMPARE(edit->text(), QStringLiteral("组"));
    QCOMPARE(edit->button()->focusPolicy(), Qt::NoFocus);
}

// kind picks what goes on the clipboard, and taken is what the new-address box should start with.
// Text containing a lowercase hint such as ".cn", "www", "http" or ".gov" is taken whole, blanks
// and later lines included. Capitals, no hint, an image or an empty clipboard give an empty box.
void TestUrls::clipboardRule_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("taken");
    QTest::newRow(".cn inside a sentence") << "text"
                                           << "请看 site.cn 的说明\n第二行"
                                           << "请看 site.cn 的说明\n第二行";
    QTest::newRow("www with blanks") << "text"
                                     << "  www.example.org "
                                     << "  www.example.org ";
    QTest::newRow("http") << "text"
                          << "http://x"
                          << "http://x";
    QTest::newRow(".gov") << "text"
                          << "data.gov"
                          << "data.gov";
    QTest::newRow("capital hints refused") << "text"
                                           << "WWW.EXAMPLE.COM"
                                           << "";
    QTest::newRow("no hint") << "text"
                             << "just words"
                             << "";
    QTest::newRow("an image") << "image"
                              << ""
                              << "";
    QTest::newRow("nothing") << "none"
                             << ""
                             << "";
}

void TestUrls::clipboardRule()
{
    QFETCH(QString, kind);
    QFETCH(QString, content);
    QFETCH(QString, taken);
    TestEnv env;
    // The clipboard is set before ShowAddIEDlg so the dialog finds it when it opens.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (kind == QLatin1String("text")) {
        clipboard->setText(content);
    } else if (kind == QLatin1String("image")) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        clipboard->setImage(image);
    } else {
        clipboard->clear();
    }
    QString shown;
    // The callback gets the dialog that ShowAddIEDlg opens; handled() below proves it ran.
    ModalPoller poller([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        shown = dlg->edtIE->text();
        QCOMPARE(dlg->EdtGoup->text(), QStringLiteral("A"));
        QCOMPARE(dlg->GroupIndex, 1);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("新建网址"));
    });
    // ShowAddIEDlg takes the group number and name, which fill GroupIndex and the group box.
    ShowAddIEDlg(1, QStringLiteral("A"));
    QVERIFY(poller.handled());
    QCOMPARE(shown, taken);
}

void TestUrls::saveAndContinue()
{
    TestEnv env;
    QGuiApplication::clipboard()->clear();
    int result = 0;
    // chk1 starts off. Checked, each OK saves, keeps the dialog open and empties address, title
    // and remark, but not the group.
    ModalPoller poller([](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        QVERIFY(!dlg->chk1->isChecked());
        dlg->chk1->setChecked(true);
        // An address of blanks only is refused with one message and nothing is stored.
        dlg->edtIE->setText(QStringLiteral("   "));
        dlg->btnOK->click(); // refused: blanks only
        for (const char* url : {" www.one.example", "two'@#@"}) {
            dlg->edtIE->setText(QString::fromUtf8(url));
            dlg->edtName->setText(QStringLiteral("t"));
            dlg->mmoRemark->setPlainText(QStringLiteral("r\nr"));
            dlg->btnOK->click();
            QVERIFY(dlg->isVisible());
            QVERIFY(dlg->edtIE->text().isEmpty() && dlg->edtName->text().isEmpty());
            QVERIFY(dlg->mmoRemark->toPlainText().isEmpty());
            QCOMPARE(dlg->EdtGoup->text(), QStringLiteral("B"));
            QVERIFY(dlg->chk1->isChecked());
        }
        dlg->btnCancel->click();
    });
    // Closing by Cancel returns mrCancel even though two addresses were saved before it.
    result = ShowAddIEDlg(2, QStringLiteral("B"));
    QCOMPARE(result, int(mrCancel));
    // Exactly one message is shown, the one from the blanks-only attempt.
    QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("网址不能为空！")});
    // Both are stored as typed: the leading blank, the quote and "@#@", and the remark's newline.
    QCOMPARE(storedUrls(), QStringLiteral("2: www.one.example:t:r\nr|2:two'@#@:t:r\nr"));
}

void TestUrls::textsStayAsTyped()
{
    TestEnv env;
    // A no-break space and a line separator, and a title longer than a line box's
    // usual limit: all stored exactly.
    const QString remark =
        QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c\nd");
    // 40000 is above QLineEdit's default maximum length of 32767, so this passes only if the title
    // box allows more.
    const QString title = QString(40000, QLatin1Char('t'));
    ModalPoller poller([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        dlg->edtIE->setText(QStringLiteral("u.example"));
        dlg->edtName->setText(title);
        dlg->mmoRemark->setPlainText(remark);
        dlg->btnOK->click();
    });
    QCOMPARE(ShowAddIEDlg(0, QStringLiteral("全部")), int(mrOk));
    // The newest row is found by max(ID) and read back through IEStore.
    IEStore.LoadIE(QString::number(QueryInt(QStringLiteral("select max(ID) from IE"))));
    QCOMPARE(IEStore.IEName, title);
    QCOMPARE(IEStore.ReMark, remark);
}

void TestUrls::modifyKeepsUnknownGroupNumber()
{
    TestEnv env;
    // Group 99 has no IEType row. The editor shows "全部" but keeps 99 as GroupIndex, and saving
    // writes 99 back.
    const qint64 id = addUrl(99, "old.example", "old", "r");
    ModalPoller poller([](QDialog* d) {
        auto* dlg = qobject_cast<TFormModIE*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("修改网址"));
        QCOMPARE(dlg->EdtGoup->text(), QStringLiteral("全部"));
        QCOMPARE(dlg->GroupIndex, 99);
        QCOMPARE(dlg->edtIE->text(), QStringLiteral("old.example"));
        dlg->edtName->setText(QStringLiteral("new"));
        dlg->btnOK->click();
    });
    // ShowModIEDlg takes the record ID as a string.
    QCOMPARE(ShowModIEDlg(QString::number(id)), int(mrOk));
    QCOMPARE(storedUrls(), QStringLiteral("99:old.example:new:r"));
}

void TestUrls::pickerChoosesAndCreates()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    // The root gives 0 and "全部".
    ModalPoller root([](QDialog* d) {
        auto* dlg = qobject_cast<TFormViewIEType*>(d);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("选择组"));
        // OK with no current item is ignored and the dialog stays open.
        dlg->btnOK->click();
        QVERIFY(dlg->isVisible()); // nothing selected yet
        // The single top-level item is the root; choosing it gives number 0 and name "全部".
        dlg->tv1->setCurrentItem(dlg->tv1->topLevelItem(0));
        dlg->btnOK->click();
    });
    // PickedGroup carries the dialog result, the group number and its name.
    PickedGroup picked = ShowViewIETypeDlg();
    QCOMPARE(picked.result, int(mrOk));
    QCOMPARE(picked.number, 0);
    QCOMPARE(picked.name, QStringLiteral("全部"));

    // A group made here is stored at once, not selected, and numbered past the table.
    ModalPoller create([](QDialog* d) {
        auto* dlg = qobject_cast<TFormViewIEType*>(d);
        // With A current, btn1 opens the add-group dialog, answered by the inner poller with the
        // name "A-child".
        dlg->tv1->setCurrentItem(dlg->tv1->topLevelItem(0)->child(0));
        ModalPoller name([](QDialog* n) {
            qobject_cast<TFormAddType*>(n)->edtName->setText(QStringLiteral("A-child"));
            qobject_cast<TFormAddType*>(n)->btnOK->click();
        });
        dlg->btn1->click();
        // After the group is made, A stays current and expanded; the new child is not selected.
        QCOMPARE(dlg->tv1->currentItem()->text(0), QStringLiteral("A"));
        QVERIFY(dlg->tv1->currentItem()->isExpanded());
        dlg->btnCancel->click();
    });
    // Cancelling the picker does not undo the new group: it has SelfIndex 2, one past the only
    // existing number 1, and parent 1.
    QCOMPARE(ShowViewIETypeDlg().result, int(mrCancel));
    QCOMPARE(QueryInt(QStringLiteral("select SelfIndex from IEType where TypeName='A-child'")), 2);
    QCOMPARE(QueryInt(QStringLiteral("select ParentIndex from IEType where TypeName='A-child'")), 1);
}

void TestUrls::tabCommands()
{
    TestEnv env;
    QGuiApplication::clipboard()->clear();
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    addGroup(QStringLiteral("IEType"), 2, 0, QStringLiteral("B"));
    addUrl(1, "a.example", "a");
    addUrl(2, "b.example", "b");
    addUrl(0, "root.example", "");
    TFormMain window;
    window.show();
    // ts1 is the addresses tab; with no group selected it lists all three addresses.
    UrlsTab* tab = window.ts1;
    QCOMPARE(tab->DBGrid1->model()->rowCount(), 3);

    // New address with nothing selected: group "全部", number 0.
    ModalPoller add([](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        QCOMPARE(dlg->EdtGoup->text(), QStringLiteral("全部"));
        QCOMPARE(dlg->GroupIndex, 0);
        dlg->edtIE->setText(QStringLiteral("new.example"));
        dlg->btnOK->click();
    });
    // N5 opens the add dialog; with no tree selection it offers number 0 and "全部".
    tab->N5->trigger();
    QCOMPARE(tab->DBGrid1->model()->rowCount(), 4);

    // A click on a group lists its addresses only.
    QTreeWidgetItem* a = tab->tvIE->topLevelItem(0)->child(0);
    tab->tvIE->setCurrentItem(a);
    // The signal is emitted by hand, as a mouse click on the item would.
    emit tab->tvIE->itemClicked(a, 0);
    QCOMPARE(column(tab->DBGrid1, 1), QStringList{"a"});

    // The delete question names the title between full-width marks.
    tab->FillGrid(0);
    tab->DBGrid1->setCurrentIndex(tab->DBGrid1->model()->index(2, 1));
    // The question quotes the empty title. With no answer set, the TestEnv boxes answer No, so the
    // count stays 4.
    tab->N3->trigger();
    QCOMPARE(env.messages.texts().last(), QStringLiteral("确实要删除：＂＂吗?"));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IE")), 4);

    // Deleting group A takes its addresses along.
    tab->tvIE->setCurrentItem(a);
    // The next question is answered Yes. Deleting A removes its one address and its IEType row,
    // leaving B.
    env.messages.answer(true);
    tab->NDelIEType->trigger();
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IE where TypeID=1")), 0);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IE")), 3);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IEType")), 1);
}

void TestUrls::openAddress()
{
    TestEnv env;
    addUrl(0, "  www.example.com  ", "with blanks");
    // An address of blanks only opens nothing on double-click.
    addUrl(0, "   ", "blank");
    TFormMain window;
    window.show();
    TZentDBGrid* grid = window.ts1->DBGrid1;
    grid->setCurrentIndex(grid->model()->index(1, 1));
    emit grid->doubleClicked(grid->currentIndex());
    QVERIFY(env.opened.isEmpty());
    grid->setCurrentIndex(grid->model()->index(0, 1));
    window.ts1->N8->trigger();
    QCOMPARE(env.opened.size(), 1);
    QCOMPARE(env.opened.first().toString(), QStringLiteral("http://www.example.com"));
}

void TestUrls::pickerGroupShowsInTabAtOnce()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    TFormMain window;
    window.show();
    QTreeWidget* tab = window.ts1->tvIE;
    QTreeWidgetItem* a = tab->topLevelItem(0)->child(0);
    tab->setCurrentItem(a);
    // A picker opened later loads the group from the table, not twice.
    TFormViewIEType later;

    // Through the editor's group box, as the user makes one.
    ModalPoller add([](QDialog* d) {
        auto* editor = qobject_cast<TFormAddIE*>(d);
        ModalPoller picker([](QDialog* p) {
            auto* dlg = qobject_cast<TFormViewIEType*>(p);
            dlg->tv1->setCurrentItem(dlg->tv1->topLevelItem(0)->child(0));
            ModalPoller name([](QDialog* n) {
                qobject_cast<TFormAddType*>(n)->edtName->setText(QStringLiteral("A-child"));
                qobject_cast<TFormAddType*>(n)->btnOK->click();
            });
            dlg->btn1->click();
            dlg->btnCancel->click();
        });
        // Called directly, as the group box's button would.
        editor->EdtGoupButClick();
        editor->btnCancel->click();
    });
    // Every nested dialog runs inside this one trigger.
    window.ts1->N5->trigger();
    QCOMPARE(a->childCount(), 1);
    QCOMPARE(a->child(0)->text(0), QStringLiteral("A-child"));
    // SelfIndexOf reads the group number kept on the tab's own tree item, which gets the new group
    // without a reload.
    QCOMPARE(TZentTree::SelfIndexOf(a->child(0)), 2);
    QCOMPARE(tab->currentItem(), a); // the tab's selection stays
    later.show();
    QCOMPARE(later.tv1->topLevelItem(0)->child(0)->childCount(), 1);
}

void TestUrls::longTitleTakesHalfTheGrid()
{
    TestEnv env;
    // A long title and a long address, with a short remark.
    addUrl(0, "https://example.com/" + QString(300, u'p'), QString(400, u'长'), "remark");
    UrlsTab tab;
    TZentDBGrid& grid = *tab.DBGrid1;
    tab.resize(800, 400);
    tab.show();
    tab.FillGrid(0);
    // Title and address are capped at half the viewport's width, while the remark keeps its fitted
    // width.
    const int half = grid.viewport()->width() / 2;
    QCOMPARE(grid.columnWidth(1), half);
    QCOMPARE(grid.columnWidth(3), half);
    QVERIFY(grid.columnWidth(2) < half); // a short remark keeps its own width
    // A wider grid gives the column more room; a width the user chose stays.
    tab.resize(1200, 400);
    QTRY_COMPARE(grid.columnWidth(1), grid.viewport()->width() / 2);
    // A width set by hand on the address column survives later resizes, while the title is still
    // refitted.
    grid.setColumnWidth(3, 900);
    tab.resize(1000, 400);
    QTRY_COMPARE(grid.columnWidth(1), grid.viewport()->width() / 2);
    QCOMPARE(grid.columnWidth(3), 900);
}

void TestUrls::sortOrderSurvivesChanges()
{
    TestEnv env;
    QGuiApplication::clipboard()->clear();
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    addUrl(0, "u2", "beta");
    addUrl(0, "u1", "Alpha");
    addUrl(0, "u3", "gamma");
    addGroup(QStringLiteral("IEType"), 2, 0, QStringLiteral("B"));
    TFormMain window;
    window.show();
    UrlsTab* tab = window.ts1;
    TZentDBGrid* grid = tab->DBGrid1;
    // Two clicks on the title give descending order.
    grid->TitleClick(1);
    grid->TitleClick(1); // descending
    // Row of a title in the order now shown, or -1 when absent.
    auto rowOf = [&](const QString& title) { return static_cast<int>(column(grid, 1).indexOf(title)); };

    // Each change has a label, an action, the expected title order, and the title of the row
    // expected to be current. An empty title means the current row is not checked.
    struct Change
    {
        const char* what;
        std::function<void()> run;
        QStringList order;
        QString current; // the title of the current row afterwards
    };
    const QList<Change> changes = {
        {"add",
         [&] {
             ModalPoller add([](QDialog* d) {
                 auto* dlg = qobject_cast<TFormAddIE*>(d);
                 dlg->edtIE->setText(QStringLiteral("u4"));
                 dlg->edtName->setText(QStringLiteral("delta"));
                 dlg->btnOK->click();
             });
             // N1 also opens the add dialog. "delta" is placed by the kept descending order, and
             // the current row stays on "gamma".
             tab->N1->trigger();
         },
         {"gamma", "delta", "beta", "Alpha"},
         "gamma"},
        {"edit",
         [&] {
             // "beta" becomes "epsilon", is re-sorted, and stays the current row.
             grid->setCurrentIndex(grid->model()->index(rowOf("beta"), 1));
             ModalPoller edit([](QDialog* d) {
                 auto* dlg = qobject_cast<TFormModIE*>(d);
                 dlg->edtName->setText(QStringLiteral("epsilon"));
                 dlg->btnOK->click();
             });
             tab->N2->trigger();
         },
         {"gamma", "epsilon", "delta", "Alpha"},
         "epsilon"},
        {"delete",
         [&] {
             // The question is answered Yes, so "delta" is deleted.
             grid->setCurrentIndex(grid->model()->index(rowOf("delta"), 1));
             env.messages.answer(true);
             tab->N3->trigger();
         },
         {"gamma", "epsilon", "Alpha"},
         ""},
    };
    for (const Change& change : changes) {
        change.run();
        QVERIFY2(column(grid, 1) == change.order, change.what);
        QCOMPARE(titles(grid), (QStringList{"▼标题", "备注", "网址"}));
        // The address that was current stays so, wherever the order puts it.
        if (!change.current.isEmpty()) {
            QCOMPARE(column(grid, 1).value(grid->currentIndex().row()), change.current);
        }
    }
    // Deleting a group shows its neighbour in the same order.
    tab->tvIE->setCurrentItem(tab->tvIE->topLevelItem(0)->child(1));
    env.messages.answer(true);
    tab->NDelIEType->trigger();
    QCOMPARE(titles(grid), (QStringList{"▼标题", "备注", "网址"}));
    // A click on the root lists everything in the kept order. The next title click turns it
    // ascending: Alpha, epsilon, gamma.
    tab->tvIE->setCurrentItem(tab->tvIE->topLevelItem(0));
    emit tab->tvIE->itemClicked(tab->tvIE->topLevelItem(0), 0);
    // And a title click goes on from the kept order.
    grid->TitleClick(1);
    QCOMPARE(column(grid, 1), (QStringList{"Alpha", "epsilon", "gamma"}));
}

void TestUrls::addSaysWhereSaved()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("工作"));
    addUrl(1, "https://example.com/", "in a group");
    addUrl(0, "https://twice.example", "at the root");
    addUrl(1, "https://twice.example", "and in a group");
    addUrl(7, "gone.example", "group gone");
    // Built directly rather than through ShowAddIEDlg, so the label can be checked while it is not
    // modal.
    TFormAddIE dlg;
    struct Case
    {
        QString typed;
        QString said;
    };
    // The lookup ignores surrounding blanks and one trailing "/", but keeps case and the path.
    // Several groups are joined with "、". A missing group, like number 0, is named "全部".
    const QList<Case> cases = {
        {"https://example.com/", "该网址已经保存在＂工作＂组中"},
        {"  https://example.com  ", "该网址已经保存在＂工作＂组中"}, // blanks and the last "/" do not count
        {"https://twice.example/", "该网址已经保存在＂全部＂、＂工作＂组中"},
        {"gone.example", "该网址已经保存在＂全部＂组中"},
        {"https://EXAMPLE.com/", ""},
        {"https://example.com/a", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        dlg.edtIE->setText(c.typed);
        // Each edit clears the label at once, and QTRY waits for the delayed lookup.
        QVERIFY(dlg.labSaved->text().isEmpty()); // cleared at once, looked up after the pause
        QTRY_COMPARE(dlg.labSaved->text(), c.said);
    }
    // It never asks: typing a saved address opens no box.
    QVERIFY(env.messages.boxes().isEmpty());
    // Saving and going on empties the box, and the line with it.
    dlg.edtIE->setText(QStringLiteral("https://example.com"));
    // CheckSaved runs the lookup at once, without the pause.
    dlg.CheckSaved();
    QVERIFY(!dlg.labSaved->text().isEmpty());
    dlg.chk1->setChecked(true);
    // Saving with chk1 checked empties the address and clears the label with it.
    dlg.btnOK->click();
    QCOMPARE(dlg.labSaved->text(), QString());
}

void TestUrls::groupDeleteQuestionCounts()
{
    TestEnv env;
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("工作"));
    addGroup(QStringLiteral("IEType"), 2, 0, QStringLiteral("空组"));
    addUrl(1, "a.example", "a");
    addUrl(1, "b.example", "b");
    addUrl(0, "root.example", "root");
    TFormMain window;
    window.show();
    UrlsTab* tab = window.ts1;
    QTreeWidgetItem* root = tab->tvIE->topLevelItem(0);
    tab->tvIE->setCurrentItem(root->child(0));
    // No answer is set, so this box is answered No; the second is too, and all three addresses
    // remain. The question counts a group's addresses only when it has any.
    tab->NDelIEType->trigger(); // answered No
    tab->tvIE->setCurrentItem(root->child(1));
    tab->NDelIEType->trigger();
    QCOMPARE(env.messages.texts(),
             (QStringList{"确定要删除 工作 分组及其中的 2 个网址吗？", "确定要删除 空组 分组吗？"}));
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from IE")), 3);
}

void TestUrls::gridFollowsTheSelection()
{
    TestEnv env;
    QGuiApplication::clipboard()->clear();
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    addGroup(QStringLiteral("IEType"), 2, 0, QStringLiteral("B"));
    addUrl(1, "a.example", "a");
    addUrl(2, "b.example", "b");
    TFormMain window;
    window.show();
    UrlsTab* tab = window.ts1;
    window.pgc1->setCurrentWidget(tab);
    // Waits until the window is exposed, so item rectangles and mouse clicks use real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = tab->tvIE;
    // Nothing is selected right after start.
    QVERIFY(!tree->currentItem());

    // 新建组 right after start, nothing selected: a group under "全部", shown at once.
    QString under;
    ModalPoller group([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddType*>(d);
        under = dlg->edtPos->text();
        dlg->edtName->setText(QStringLiteral("C"));
        dlg->btnOK->click();
    });
    // With nothing selected, the new group goes under "全部" with parent 0, becomes current, and the
    // grid shows its zero addresses.
    tab->NAddIEType->trigger();
    QVERIFY(group.handled());
    QCOMPARE(under, QStringLiteral("全部"));
    QCOMPARE(QueryInt(QStringLiteral("select ParentIndex from IEType where TypeName='C'")), 0);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("C"));
    QCOMPARE(tab->DBGrid1->model()->rowCount(), 0);

    // Keys move the selection, and the grid with it.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setFocus();
    // Setting the current item alone refills the grid, and arrow keys move it further.
    tree->setCurrentItem(root->child(0));
    QCOMPARE(column(tab->DBGrid1, 1), QStringList{"a"});
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentItem(), root->child(1));
    QCOMPARE(column(tab->DBGrid1, 1), QStringList{"b"});
    // Home goes to the root, which lists all addresses; C has none.
    QTest::keyClick(tree, Qt::Key_Home);
    QCOMPARE(column(tab->DBGrid1, 1), (QStringList{"a", "b"}));
    // Down from the root brings back A.
    QTest::keyClick(tree, Qt::Key_Down);

    // A new address goes where the grid shows, and shows there.
    ModalPoller add([](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        QCOMPARE(dlg->EdtGoup->text(), QStringLiteral("A"));
        dlg->edtIE->setText(QStringLiteral("a2.example"));
        dlg->edtName->setText(QStringLiteral("a2"));
        dlg->btnOK->click();
    });
    // The editor offers the group the grid shows, and the new row appears there at once.
    tab->N5->trigger();
    QVERIFY(add.handled());
    QCOMPARE(QueryInt(QStringLiteral("select TypeID from IE where IEUrl='a2.example'")), 1);
    QCOMPARE(column(tab->DBGrid1, 1), (QStringList{"a", "a2"}));

    // A click on the group shown lists it again (an address stored elsewhere meanwhile).
    addUrl(1, "a3.example", "a3");
    const QPoint onA = tree->visualItemRect(root->child(0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onA);
    QCOMPARE(column(tab->DBGrid1, 1), (QStringList{"a", "a2", "a3"}));
}

void TestUrls::savedAddressesShowAndFit()
{
    TestEnv env;
    QGuiApplication::clipboard()->clear();
    addGroup(QStringLiteral("IEType"), 1, 0, QStringLiteral("A"));
    const qint64 first = addUrl(1, "a.example", "a", "r");
    TFormMain window;
    window.show();
    UrlsTab* tab = window.ts1;
    window.pgc1->setCurrentWidget(tab);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TZentDBGrid* grid = tab->DBGrid1;
    tab->tvIE->setCurrentItem(tab->tvIE->topLevelItem(0)->child(0));
    QCOMPARE(grid->model()->rowCount(), 1);
    const QFontMetrics metrics = grid->fontMetrics();
    // Wide, but within half of the grid.
    const QString title = QStringLiteral("新标题") + QString(12, QLatin1Char('W'));
    const QString remark = QStringLiteral("新备注") + QString(12, QLatin1Char('M'));
    // Preconditions: the remark fits within half of the grid, and the title column is now narrower
    // than the new title.
    QVERIFY(metrics.horizontalAdvance(remark) + 4 < grid->viewport()->width() / 2);
    QVERIFY(grid->columnWidth(1) < metrics.horizontalAdvance(title));
    // A width set by hand on the address column, expected to stay through both dialogs.
    grid->setColumnWidth(3, 40); // the user's own width stays

    // Saved and gone on, then cancelled: both are in the grid at once.
    ModalPoller add([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormAddIE*>(d);
        dlg->chk1->setChecked(true);
        // Two saves with chk1 checked, then Cancel; both rows must be in the grid, with the title
        // column widened to fit.
        for (const char* url : {"b.example", "c.example"}) {
            dlg->edtIE->setText(QString::fromLatin1(url));
            dlg->edtName->setText(title);
            dlg->btnOK->click();
        }
        dlg->btnCancel->click();
    });
    tab->N5->trigger();
    QCOMPARE(column(grid, 1), (QStringList{"a", title, title}));
    QVERIFY(grid->columnWidth(1) >= metrics.horizontalAdvance(title));
    QCOMPARE(grid->columnWidth(3), 40);

    // A changed address fits as well.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    ModalPoller edit([&](QDialog* d) {
        auto* dlg = qobject_cast<TFormModIE*>(d);
        dlg->mmoRemark->setPlainText(remark);
        dlg->btnOK->click();
    });
    tab->N2->trigger();
    QCOMPARE(column(grid, 2).first(), remark);
    QCOMPARE(column(grid, 0).first(), QString::number(first));
    QVERIFY(grid->columnWidth(2) >= metrics.horizontalAdvance(remark));
    QCOMPARE(grid->columnWidth(3), 40);
}

// QTEST_MAIN builds the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestUrls)
#include "tst_urls.moc"
