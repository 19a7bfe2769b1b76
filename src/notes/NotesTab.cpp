/*
 * Builds the notes tab: a group tree beside a column holding the unsaved-changes bar, the note box
 * and a find strip. A selection change loads the group's note through tvNoteClick. Each edit goes
 * through mmoNoteChange, which writes the text to NoteStore unless it equals the cached stored
 * copy, and hands a refused write to pnlUnsaved. The m_stored* fields are a cache shared by
 * loading and saving: m_shownGroup ties the box to one group, and the DbAccess data version taken
 * with the cache decides when it must be read again. setTree must come before the menu handlers,
 * since the add and rename handlers use NoteTypeTree unchecked.
 */
#include "NotesTab.h"

#include "NoteFolderCommands.h"
#include "UnsavedNotes.h"
#include "base/BlankText.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/LatinCaseless.h"
#include "groups/TZentTree.h"
#include "store/TDbAccess.h"
#include "store/TNote.h"
#include "widgets/DateKeys.h"
#include "widgets/Fonts.h"
#include "widgets/Menus.h"
#include "widgets/NoteBox.h"
#include "widgets/TextBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

NotesTab::NotesTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ts2"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spl2 = new QSplitter(Qt::Horizontal, this);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setHandleWidth(3);
    // Neither panel can be dragged down to nothing, so the tree and the note box stay reachable.
    spl2->setChildrenCollapsible(false);
    layout->addWidget(spl2);

    pnl4 = new QWidget(spl2);
    pnl4->setObjectName(QStringLiteral("pnl4"));
    auto* left = new QVBoxLayout(pnl4);
    left->setContentsMargins(0, 0, 0, 0);
    tvNote = new QTreeWidget(pnl4);
    tvNote->setObjectName(QStringLiteral("tvNote"));
    tvNote->setToolTip(QStringLiteral("点右键可以新建、修改和删除分组"));
    tvNote->setIndentation(19);
    tvNote->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(tvNote);

    pnl5 = new QWidget(spl2);
    pnl5->setObjectName(QStringLiteral("pnl5"));
    auto* right = new QVBoxLayout(pnl5);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    mmoNote = new NoteBox(pnl5);
    mmoNote->setObjectName(QStringLiteral("mmoNote"));
    mmoNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mmoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScaleFont(mmoNote, 13);
    // Until a stored note is in the box, nothing typed could be written anywhere.
    mmoNote->setReadOnly(true);
    pnlUnsaved = new UnsavedNotes(pnl5);
    right->addWidget(pnlUnsaved);
    right->addWidget(mmoNote, 1);

    pnl6 = new QWidget(pnl5);
    pnl6->setObjectName(QStringLiteral("pnl6"));
    pnl6->setFixedHeight(41);
    auto* strip = new QHBoxLayout(pnl6);
    strip->setContentsMargins(16, 8, 8, 8);
    strip->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("查找字符"), pnl6);
    Label1->setObjectName(QStringLiteral("Label1"));
    strip->addWidget(Label1);
    edtQuery = new QLineEdit(pnl6);
    NoLengthLimit(edtQuery);
    edtQuery->setObjectName(QStringLiteral("edtQuery"));
    edtQuery->setFixedWidth(145);
    strip->addWidget(edtQuery);
    btn2 = new QPushButton(QStringLiteral("查找"), pnl6);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setFixedSize(75, 25);
    strip->addWidget(btn2);
    strip->addStretch(1);
    right->addWidget(pnl6);

    spl2->addWidget(pnl4);
    spl2->addWidget(pnl5);
    // On a resize only the note side grows; 200 and 584 are just the starting widths.
    spl2->setStretchFactor(1, 1);
    spl2->setSizes({200, 584});

    pmNoteType = new QMenu(this);
    pmNoteType->setObjectName(QStringLiteral("pmNoteType"));
    NAddNoteType = AddNamedAction(pmNoteType, "NAddNoteType", QStringLiteral("新建组"));
    NModNoteType = AddNamedAction(pmNoteType, "NModNoteType", QStringLiteral("重命名组"));
    NDelNoteType = AddNamedAction(pmNoteType, "NDelNoteType", QStringLiteral("删除组"));
    pmNoteType->addSeparator();
    NExportNote = AddNamedAction(pmNoteType, "NExportNote", QStringLiteral("导出笔记…"));
    NImportNote = AddNamedAction(pmNoteType, "NImportNote", QStringLiteral("导入笔记…"));

    DateKeys::install(mmoNote);
    // The menu acts on the group under the pointer: it becomes the selected one
    // first, and the note follows as after a click.
    connect(tvNote, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Over empty space itemAt gives null, the selection stays, and the menu then acts on the
        // current group.
        if (QTreeWidgetItem* item = tvNote->itemAt(pos)) {
            tvNote->setCurrentItem(item);
        }
        pmNoteType->popup(tvNote->viewport()->mapToGlobal(pos));
    });
    // Clicking the item that is already current emits no currentItemChanged, so this connection is
    // what reloads it then.
    connect(tvNote, &QTreeWidget::itemClicked, this, guard([this] { tvNoteClick(); }));
    // The note follows the selection however it moves: mouse, keys or deletion.
    connect(tvNote, &QTreeWidget::currentItemChanged, this, guard([this] { tvNoteClick(); }));
    connect(mmoNote, &QPlainTextEdit::textChanged, this, guard([this] { mmoNoteChange(); }));
    connect(btn2, &QPushButton::clicked, this, guard([this] { btn2Click(); }));
    connect(NAddNoteType, &QAction::triggered, this, guard([this] { NAddNoteTypeClick(); }));
    connect(NModNoteType, &QAction::triggered, this, guard([this] { NModNoteTypeClick(); }));
    connect(NDelNoteType, &QAction::triggered, this, guard([this] { NDelNoteTypeClick(); }));
    connect(NExportNote, &QAction::triggered, this, guard([this] { ExportNotesCommand(*this); }));
    connect(NImportNote, &QAction::triggered, this, guard([this] { ImportNotesCommand(*this); }));
}

void NotesTab::setTree(TZentTree* tree)
{
    NoteTypeTree = tree;
}

// Every load and every clearing of the box goes through here, so mmoNoteChange only ever sees
// typing.
void NotesTab::showNote(const QString& text)
{
    // Set without the change handler: what is shown is what is stored.
    const QSignalBlocker block(mmoNote);
    mmoNote->showText(text);
}

void NotesTab::tvNoteClick()
{
    // With no tree or no selection the box keeps whatever it shows.
    if (!NoteTypeTree || !NoteTypeTree->Selected()) {
        return;
    }
    const int group = NoteTypeTree->CurrentIndex();
    // Counted before reading, so a load that throws still counts for ShowRootNote.
    ++m_loads;
    // Until the new note is in the box, nothing typed may be written anywhere.
    m_shownGroup = -1;
    m_storedKnown = false;
    mmoNote->setReadOnly(true);
    QString text;
    try {
        const bool exists = NoteStore.ReadNote(group, &text);
        // The cache takes the database's text before any pending text replaces what is shown. The
        // next keystroke is then compared with the database, not with the pending copy, and so is
        // written.
        rememberStored(exists, text);
        // What was typed and could not be stored yet is what the user last saw.
        if (pnlUnsaved->Holds(group)) {
            text = pnlUnsaved->Text(group);
        }
    } catch (...) {
        // Never leave another group's text on show, where typing could follow.
        showNote(QString());
        throw;
    }
    // Shown with the change signal blocked, then tied to the group, and only then made writable;
    // in any other order a stray textChanged could write into the wrong group.
    showNote(text);
    m_shownGroup = group;
    mmoNote->setReadOnly(false);
}

void NotesTab::mmoNoteChange()
{
    if (!NoteTypeTree || !NoteTypeTree->Selected()) {
        return;
    }
    const int group = NoteTypeTree->CurrentIndex();
    // Typing that reaches here while the box belongs to no group or to another group is dropped.
    if (group != m_shownGroup) {
        return;
    }
    const QString text = MemoText(mmoNote);
    // Anything written since (by this program or another) and the stored text is read again.
    if (!m_storedKnown || DbAccess->DataVersion() != m_storedVersion) {
        // Marked unknown before the read, so a ReadNote that throws leaves the cache to be read
        // again at the next keystroke.
        m_storedKnown = false;
        QString stored;
        const bool exists = NoteStore.ReadNote(group, &stored);
        rememberStored(exists, stored);
    }
    // Example: stored "abc", box "abcd" differs and is saved. With no stored row, a text that
    // IsBlankText accepts creates no row.
    if (m_storedExists ? m_storedText == text : IsBlankText(text)) {
        return;
    }
    m_storedKnown = false; // until the write has succeeded
    // NoteStore's TypeID and ReMark carry the write; UnsavedNotes::Retry sets the same fields for
    // its own writes.
    NoteStore.TypeID = group;
    NoteStore.ReMark = text;
    try {
        if (m_storedExists) {
            NoteStore.SaveNote();
        } else {
            NoteStore.AddNote();
        }
    } catch (const EAppError& e) {
        // Kept and written again until it is stored; told by the bar, not at every keystroke.
        pnlUnsaved->Failed(group, text, e);
        return;
    }
    // Clears any pending copy of this group; the bar goes once no group has one left.
    pnlUnsaved->Stored(group);
    // The version is taken after this program's own write, so the next keystroke compares with
    // memory instead of reading the note back.
    rememberStored(true, text);
}

void NotesTab::rememberStored(bool exists, const QString& text)
{
    m_storedExists = exists;
    m_storedText = text;
    // Any later change of DataVersion sends mmoNoteChange back to the database.
    m_storedVersion = DbAccess->DataVersion();
    m_storedKnown = true;
}

void NotesTab::btn2Click()
{
    const QString query = edtQuery->text();
    QTextCursor cursor = mmoNote->textCursor();
    // Searching from the end of the selection makes each click step on. Example: in "abab" with
    // 0..2 selected, query "ab" selects 2..4; the next click finds nothing after 4.
    const qsizetype from = cursor.selectionEnd();
    const qsizetype found = FindLatinCaseless(MemoText(mmoNote), query, from);
    if (found < 0) {
        // No match puts the cursor at the start with nothing selected, so the next click searches
        // from the top again.
        cursor.setPosition(0);
        mmoNote->setTextCursor(cursor);
        return;
    }
    mmoNote->setFocus();
    cursor.setPosition(static_cast<int>(found));
    // The anchor stays at the match start and the cursor moves to its end, which selects exactly
    // the match.
    cursor.setPosition(static_cast<int>(found + query.size()), QTextCursor::KeepAnchor);
    mmoNote->setTextCursor(cursor);
    mmoNote->ensureCursorVisible();
}

void NotesTab::NAddNoteTypeClick()
{
    if (NoteTypeTree->AddGroupDlg()) {
        // The box is emptied through showNote, which sends no write.
        showNote(QString());
    }
}

void NotesTab::NModNoteTypeClick()
{
    NoteTypeTree->RenameInPlace();
}

void NotesTab::NDelNoteTypeClick()
{
    if (!NoteTypeTree->Selected()) {
        return;
    }
    NoteTypeTree->DeleteGroup(); // its note goes with it
    // Loads whatever group the tree selects after the deletion; if none is left, tvNoteClick
    // returns at once.
    tvNoteClick();
}

void NotesTab::ForgetNote()
{
    // The box is left as it is after construction: tied to no group, cache unknown, empty and
    // read-only.
    m_shownGroup = -1;
    m_storedKnown = false;
    showNote(QString());
    mmoNote->setReadOnly(true);
}

void NotesTab::ShowRootNote()
{
    const quint64 loads = m_loads;
    // setCurrentItem emits currentItemChanged only when the item changes; if the root was already
    // current, nothing loads. Example: m_loads 5 before and still 5 after, so the load is done
    // here.
    tvNote->setCurrentItem(tvNote->topLevelItem(0));
    // A move of the selection has shown the note already: a large note is read
    // and laid out once, not twice.
    if (m_loads == loads) {
        tvNoteClick();
    }
}

void NotesTab::ShowFound(int group, const QString& text)
{
    QTreeWidgetItem* node = nullptr;
    // Depth-first walk over every item, matching the group index with SelfIndexOf.
    for (QTreeWidgetItemIterator it(tvNote); *it; ++it) {
        if (TZentTree::SelfIndexOf(*it) == group) {
            node = *it;
            break;
        }
    }
    if (!node) {
        throw EAppError(QStringLiteral("该笔记已不存在！"));
    }
    // Collapsed ancestors are opened so that the item can be shown and scrolled to.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
        up->setExpanded(true);
    }
    tvNote->setCurrentItem(node);
    // A group already on show is not read again, so the box keeps what it holds.
    if (m_shownGroup != group) {
        tvNoteClick();
    }
    tvNote->scrollToItem(node);
    edtQuery->setText(text);
    QTextCursor cursor = mmoNote->textCursor();
    const qsizetype found = FindLatinCaseless(MemoText(mmoNote), text, 0);
    // The search starts at 0 on the note as loaded. Example: a match at 10 of a 3-character text
    // selects 10..13, and 查找 then searches on from 13. With no match the cursor goes to 0 and
    // nothing is selected.
    cursor.setPosition(static_cast<int>(std::max<qsizetype>(found, 0)));
    if (found >= 0) {
        cursor.setPosition(static_cast<int>(found + text.size()), QTextCursor::KeepAnchor);
    }
    mmoNote->setTextCursor(cursor);
    mmoNote->centerCursor();
    mmoNote->setFocus();
}
