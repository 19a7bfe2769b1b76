/*
 * Builds the add and modify address dialogs on the shared base form. The add dialog gains a
 * keep-going checkbox and a warning line under the address box. Each edit of the address clears
 * that line and restarts a single-shot timer, and its timeout asks IEStore which groups already
 * hold the address. OK checks the input, stores the fields and inserts or updates through IEStore.
 * The add dialog then either clears for the next address or closes. The Show functions prepare a
 * dialog, run it modally and hand back its result and, for adding, the saved IDs.
 */
#include "TFormAddIE.h"

#include "base/ExceptionHandler.h"
#include "store/TIE.h"
#include "widgets/TZentEdtBut.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>

TFormAddIE::TFormAddIE(QWidget* parent) : TFormBaseIE(parent)
{
    setObjectName(QStringLiteral("FormAddIE"));
    setWindowTitle(QStringLiteral("新建网址"));
    chk1 = new QCheckBox(QStringLiteral("保存后继续新建"), pnlBottom);
    chk1->setObjectName(QStringLiteral("chk1"));
    auto* strip = static_cast<QHBoxLayout*>(pnlBottom->layout());
    // The spacing at 0 and the checkbox at 1 put both ahead of the buttons already in the strip.
    strip->insertSpacing(0, 34);
    strip->insertWidget(1, chk1);

    // A line under the address box says where it is saved already; what follows
    // moves down to make room for it.
    labSaved = new QLabel(clientArea());
    labSaved->setObjectName(QStringLiteral("labSaved"));
    QPalette warn = labSaved->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 80, 0));
    labSaved->setPalette(warn);
    placeDesigned(labSaved, 90, 76, 290, 15);
    // The new label's 15-pixel height plus one pixel; the design size grows by the same amount.
    constexpr int kRoom = 16;
    for (QWidget* below : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(edtName), static_cast<QWidget*>(Label3),
                           static_cast<QWidget*>(mmoRemark)}) {
        below->move(below->x(), below->y() + kRoom);
    }
    setDesignSize(408, 300 + kRoom);
    m_check = new QTimer(this);
    m_check->setSingleShot(true);
    m_check->setInterval(kCheckDelayMs);
    connect(m_check, &QTimer::timeout, this, guard([this] { CheckSaved(); }));
    // Each keystroke restarts the timer, so the lookup runs once, 250 ms after the last change,
    // while the stale note disappears at once.
    connect(edtIE, &QLineEdit::textChanged, this, [this] {
        labSaved->clear();
        m_check->start();
    });
}

void TFormAddIE::CheckSaved()
{
    // Stopped so that a direct call is not followed by a second lookup from a pending timeout.
    m_check->stop();
    QStringList groups = IEStore.SavedIn(edtIE->text());
    for (QString& name : groups) {
        // Example: names "工作" and "" become ＂工作＂ and ＂全部＂; duplicates are removed only after
        // wrapping, so an empty name and a literal 全部 collapse to one entry.
        name = QStringLiteral("＂") + (name.isEmpty() ? QStringLiteral("全部") : name) + QStringLiteral("＂");
    }
    groups.removeDuplicates();
    labSaved->setText(groups.isEmpty() ? QString()
                                       : QStringLiteral("该网址已经保存在") + groups.join(QStringLiteral("、")) +
                                             QStringLiteral("组中"));
}

QString TFormAddIE::GetClipboardUrl()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        return {};
    }
    const QString text = data->text();
    // A case-sensitive substring test: text that contains any one hint, even inside a word, is
    // returned whole.
    for (const char* hint : {"http", "www", ".com", ".cn", ".net", ".gov"}) {
        if (text.contains(QLatin1String(hint), Qt::CaseSensitive)) {
            return text;
        }
    }
    return {};
}

void TFormAddIE::ClearInput()
{
    edtIE->clear();
    edtName->clear();
    mmoRemark->clear();
    edtIE->setFocus();
}

void TFormAddIE::btnOKClick()
{
    CheckInput();
    storeRecord();
    IEStore.InsertIE();
    // Recorded before the choice between continuing and closing, so a later Cancel still reports
    // every address stored.
    SavedIDs << IEStore.InsertedID;
    if (chk1->isChecked()) {
        ClearInput();
        return;
    }
    accept();
}

TFormModIE::TFormModIE(QWidget* parent) : TFormBaseIE(parent)
{
    setObjectName(QStringLiteral("FormModIE"));
    setWindowTitle(QStringLiteral("修改网址"));
}

void TFormModIE::Load(const QString& id)
{
    RecordID = id;
    IEStore.LoadIE(id);
    // An empty type name means the record sits under the root, shown as 全部.
    EdtGoup->setText(IEStore.TypeName.isEmpty() ? QStringLiteral("全部") : IEStore.TypeName);
    GroupIndex = IEStore.TypeID;
    edtIE->setText(IEStore.IEUrl);
    edtName->setText(IEStore.IEName);
    mmoRemark->setPlainText(IEStore.ReMark);
}

void TFormModIE::btnOKClick()
{
    CheckInput();
    storeRecord();
    IEStore.UpdateIE(RecordID);
    accept();
}

int ShowAddIEDlg(int number, const QString& name, QStringList* saved)
{
    TFormAddIE dialog;
    dialog.GroupIndex = number;
    dialog.EdtGoup->setText(name);
    dialog.edtIE->setText(TFormAddIE::GetClipboardUrl());
    const int result = dialog.showModal();
    if (saved) {
        *saved = dialog.SavedIDs;
    }
    return result;
}

int ShowModIEDlg(const QString& id)
{
    TFormModIE dialog;
    dialog.Load(id);
    return dialog.showModal();
}
