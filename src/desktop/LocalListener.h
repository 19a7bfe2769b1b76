#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QSocketNotifier;

// One word between copies of the program over a Unix stream socket, a file at
// `path` (in a folder only the user can enter, so nobody else can take the name
// first or connect to it).
namespace LocalMessage {

// Connects to `path` and sends `message` whole, waiting at most `timeoutMs` for
// room. False when nobody listens there (or not yet) or the message did not go.
bool send(const QByteArray& path, const QByteArray& message, int timeoutMs);

} // namespace LocalMessage

// Listens at `path` in the thread it lives in and reports each peer that says
// `word`. Peers are read without ever blocking: one that says nothing, talks
// endlessly or hangs is dropped after a while, only a few are kept at once, and
// only so many are taken in a second, so that a flood costs the thread little.
class LocalListener : public QObject
{
    Q_OBJECT

public:
    LocalListener(const QByteArray& word, QObject* parent = nullptr);
    ~LocalListener() override;

    // Replaces a socket left at `path` by a copy that ended without removing it;
    // false (and nothing listens) when the path cannot be taken. The socket is
    // removed again when the listener goes.
    bool listen(const QByteArray& path);

signals:
    void heard();

private:
    class Peer;

    void acceptPeers();

    QByteArray m_word;
    QByteArray m_path;
    quint64 m_inode = 0;
    int m_fd = -1;
    qint64 m_windowStartMs = -1000000;
    int m_acceptedInWindow = 0;
    QSocketNotifier* m_notifier = nullptr;
    QList<Peer*> m_peers; // oldest first
};
