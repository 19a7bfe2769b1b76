#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Locks the program while the login password is on: every window but the
// alerts is hidden at once (AppLock tells the alerts), the dialogs that wait for
// an answer included, and shown again only once the password is typed. A
// dialog keeps waiting while hidden, with whatever was typed in it, and is back
// as it was after the unlock. Reminders keep falling due meanwhile.
class WindowLock : public QObject
{
    Q_OBJECT

public:
    explicit WindowLock(QObject* parent = nullptr);

    // Whether locking means anything: the login password is on and set.
    static bool Available();
    void Lock();
    // When locked, asks for the password first; true once the program is unlocked.
    bool Unlock();
    // Runs `show` now, or once unlocked: a window that shows reminder texts.
    void WhenUnlocked(std::function<void()> show);

private:
    struct Hidden
    {
        QPointer<QWidget> window;
        QPointer<QWidget> focus; // where the typing went, given back with the window
    };
    // Hides one window; false for one that is not brought back (menus, tips).
    bool hide(QWidget* window, Hidden* hidden);

    // The windows hidden, the waiting dialogs last, innermost last.
    QList<Hidden> m_hidden;
    QList<std::function<void()>> m_deferred;
    bool m_asking = false;
};
