/*
 * Runs the engine's quick check on a worker thread, over a connection the opener sets up, and
 * hands the finding to the receiver's thread through a queued call. The thread and the destructor
 * share m_mutex, m_stopped and m_handle: the handle is visible only while the check runs, so the
 * destructor can interrupt it, and m_stopped decides whether a finding is kept. The queued call
 * holds its own copy of m_cancelled, so a finding already queued when the check is destroyed is
 * dropped.
 */
#include "PageCheck.h"

#include "DbConnection.h"

#include <sqlcipher/sqlite3.h>

QString PageCheck::Damage(DbConnection& db)
{
    try {
        const QString report = db.scalar(QStringLiteral("PRAGMA quick_check"));
        // A whole file reports the single word "ok", which becomes empty so callers need only test
        // isEmpty.
        return report == QLatin1String("ok") ? QString() : report;
    } catch (const EngineError& e) {
        // An engine error during the check, such as a page that cannot be read, is returned as the
        // damage text instead of thrown.
        return e.text();
    }
}

PageCheck::PageCheck(QObject* receiver, Opener opener, std::function<void(const QString& damage)> done)
{
    m_thread = std::thread([this, receiver, opener = std::move(opener), done = std::move(done)] {
        QString damage;
        {
            DbConnection db;
            try {
                opener(db);
            } catch (const EngineError&) {
                return; // the main connection reports what keeps the file from opening
            }
            {
                // m_stopped is tested and the handle published under one lock, so the destructor
                // either finds the handle to interrupt or has already stopped the check before it
                // starts.
                std::lock_guard lock(m_mutex);
                if (m_stopped) {
                    return;
                }
                m_handle = db.handle();
            }
            damage = Damage(db);
            std::lock_guard lock(m_mutex);
            // Cleared before db closes at the end of this scope, so the destructor never
            // interrupts a closed connection.
            m_handle = nullptr;
            if (m_stopped) {
                // An interrupted check reports an error, which Damage would present as damage.
                return; // interrupted: what it says is no finding
            }
        }
        // The lambda captures the shared flag, not this, so it stays valid after the PageCheck is
        // gone.
        QMetaObject::invokeMethod(
            receiver,
            [cancelled = m_cancelled, done, damage] {
                // Stopped meanwhile (the file replaced): the finding is of a file gone.
                if (!*cancelled) {
                    done(damage);
                }
            },
            Qt::QueuedConnection);
    });
}

PageCheck::~PageCheck()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        *m_cancelled = true;
        if (m_handle) {
            // Makes the running quick check stop soon, so the join below does not wait for the
            // whole file.
            sqlite3_interrupt(static_cast<sqlite3*>(m_handle));
        }
    }
    m_thread.join();
}
