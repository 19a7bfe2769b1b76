#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DbConnection;

// Reads every page of the database once, on a thread of its own over a second,
// read-only connection, and tells what it found on the receiver's thread: a
// damaged page is otherwise met only later, as a failure of every action that
// touches it. The whole file takes a tenth of a second or more, which the start
// of the program does not wait for.
class PageCheck
{
public:
    using Opener = std::function<void(DbConnection&)>;
    // `receiver` outlives the check. `done` gets the damage found (the engine's report, its first line the
    // first problem), or an empty text for a whole file. It is not called when
    // the check was stopped.
    PageCheck(QObject* receiver, Opener opener, std::function<void(const QString& damage)> done);
    // Stops the check at once and closes its connection.
    ~PageCheck();
    PageCheck(const PageCheck&) = delete;
    PageCheck& operator=(const PageCheck&) = delete;

    // The engine's report of a damaged file, or empty when it is whole; the
    // check itself failing (a page that cannot even be read) counts as damage.
    static QString Damage(DbConnection& db);

private:
    std::mutex m_mutex;
    // Read only on the receiver's thread, where it is also set.
    std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
    void* m_handle = nullptr; // the open connection, to interrupt
    bool m_stopped = false;
    std::thread m_thread;
};
