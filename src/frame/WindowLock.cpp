#include "WindowLock.h"

#include "base/AppLock.h"
#include "base/BringForward.h"
#include "base/MainWindowRef.h"
#include "reminders/TFormShowAlam.h"
#include "settings/TFormPass.h"
#include "store/TConfig.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

WindowLock::WindowLock(QObject* parent) : QObject(parent)
{}

bool WindowLock::Available()
{
    return ConfigStore.bPass && !ConfigStore.PassWord.isEmpty();
}

bool WindowLock::hide(QWidget* window, Hidden* hidden)
{
    const Qt::WindowType type = window->windowType();
    *hidden = {window, window->focusWidget()};
    if (qobject_cast<QDialog*>(window)) {
        // A dialog's own hide would also end the answer it waits for, and what
        // was typed in it with that: the window alone is hidden, the dialog goes on.
        window->QWidget::setVisible(false);
    } else {
        window->hide();
    }
    // Unmarked, so that a dialog ended while locked (its own hide marks it)
    // is told from one that waits to be shown again.
    window->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    // Menus and tips are not brought back.
    return type != Qt::Popup && type != Qt::ToolTip;
}

void WindowLock::Lock()
{
    if (!Available() || AppLock::isLocked()) {
        return;
    }
    AppLock::setLocked(true);
    // The dialogs that wait for an answer, innermost first: the next one down
    // is the active one once the one above is hidden.
    QList<Hidden> waiting;
    Hidden hidden;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->isVisible()) {
            break;
        }
        if (hide(modal, &hidden)) {
            waiting.prepend(hidden);
        }
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The alerts stay, and so does the tray icon: on X11 it is a window of its
        // own, embedded in the tray, and hidden it could not bring the program back.
        if (!window->isVisible() || qobject_cast<TFormShowAlam*>(window) ||
            window->windowFlags().testFlag(Qt::BypassWindowManagerHint) || window->inherits("QSystemTrayIconSys")) {
            continue;
        }
        if (hide(window, &hidden)) {
            m_hidden.append(hidden);
        }
    }
    m_hidden += waiting;
}

bool WindowLock::Unlock()
{
    if (!AppLock::isLocked()) {
        return true;
    }
    if (m_asking) {
        return false; // the password dialog is already open
    }
    m_asking = true;
    const bool right = AskPassword(ConfigStore.PassWord, QStringLiteral("先输入密码登录软件")) == mrOk;
    m_asking = false;
    if (!right) {
        return false;
    }
    AppLock::setLocked(false);
    const QList<Hidden> hidden = std::exchange(m_hidden, {});
    QList<QWidget*> shown;
    for (const Hidden& entry : hidden) {
        QWidget* window = entry.window;
        // Gone, or shown or ended by the program meanwhile: left as it is.
        if (!window || window->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            continue;
        }
        window->show();
        if (entry.focus && entry.focus->window() == window) {
            entry.focus->setFocus();
        }
        shown.append(window);
    }
    // The main window below the others (the search window, the missed reminders),
    // as they were: shown anew, it would otherwise come up over them.
    for (QWidget* window : shown) {
        if (window != MainWindow()) {
            window->raise();
        }
    }
    // The innermost waiting dialog in front, where the user left it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        BringForward(modal);
    }
    const QList<std::function<void()>> deferred = std::exchange(m_deferred, {});
    for (const auto& show : deferred) {
        show();
    }
    return true;
}

void WindowLock::WhenUnlocked(std::function<void()> show)
{
    if (AppLock::isLocked()) {
        m_deferred.append(std::move(show));
    } else {
        show();
    }
}
