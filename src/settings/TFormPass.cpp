/*
 * A modal password prompt that accepts only when the typed text passes, either by matching a fixed
 * expected string or through a caller-supplied test. A wrong password throws an application error
 * instead of reaching accept. The typed copy is wiped after the check, and the field is emptied
 * whenever the dialog ends. The two free functions set up one of the two modes and run the dialog
 * modally.
 */
#include "TFormPass.h"

#include "base/Exceptions.h"
#include "base/Wipe.h"
#include "widgets/TextBoxes.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

TFormPass::TFormPass(QWidget* parent) : TFormBaseDlg(parent)
{
    setObjectName(QStringLiteral("FormPass"));
    setWindowTitle(QStringLiteral("请输入密码"));
    auto* grid = new QGridLayout(clientArea());
    grid->setContentsMargins(44, 30, 40, 10);
    grid->setHorizontalSpacing(7);
    Label1 = new QLabel(QStringLiteral("输入密码"), clientArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedWidth(65);
    edtPass = new QLineEdit(clientArea());
    NoLengthLimit(edtPass);
    edtPass->setObjectName(QStringLiteral("edtPass"));
    edtPass->setEchoMode(QLineEdit::Password);
    edtPass->setFixedSize(121, 21);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edtPass, 0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
    setDesignSize(300, 160);
}

void TFormPass::showEvent(QShowEvent* event)
{
    TFormBaseDlg::showEvent(event);
    // Centred on the screen: at start the main window is not shown yet.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    edtPass->setFocus();
}

void TFormPass::btnOKClick()
{
    QString typed = edtPass->text();
    bool right = false;
    // When both are set, Fits wins over Expected. AskPassword sets only Expected, and
    // AskPasswordFor sets only Fits.
    if (Fits) {
        // Trying a password as a file's key takes about half a second.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            right = Fits(typed);
        } catch (...) {
            // The cursor is restored and the copy wiped before the exception goes on, so a failing
            // test leaves no wait cursor behind.
            QGuiApplication::restoreOverrideCursor();
            Wipe(typed);
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
    } else {
        right = typed == Expected;
    }
    // The copy is wiped on both outcomes, before the wrong-password error is thrown.
    Wipe(typed);
    if (!right) {
        throw EAppError(QStringLiteral("密码输入错误!"));
    }
    accept();
}

void TFormPass::done(int result)
{
    // What was typed does not outlive the dialog.
    edtPass->setText(QString());
    TFormBaseDlg::done(result);
}

int AskPassword(const QString& expected, const QString& caption)
{
    TFormPass dialog;
    dialog.Expected = expected;
    // An empty caption keeps the constructor's default title.
    if (!caption.isEmpty()) {
        dialog.setWindowTitle(caption);
    }
    return dialog.showModal();
}

int AskPasswordFor(const QString& caption, const std::function<bool(const QString&)>& fits)
{
    TFormPass dialog;
    dialog.Fits = fits;
    dialog.setWindowTitle(caption);
    return dialog.showModal();
}
