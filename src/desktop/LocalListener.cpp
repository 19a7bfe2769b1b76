#include "LocalListener.h"

#include "base/ExceptionHandler.h"
#include "base/UniqueFd.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A later copy says its word at once; whoever takes longer is not one of ours.
constexpr int kPeerLifeMs = 10000;
constexpr int kMaxPeers = 8;
constexpr qsizetype kMaxPeerBytes = 4096;
// Far more than copies of the program ever start in a second; beyond it the
// listener rests until the second is over, the rest waiting in the backlog.
constexpr int kMaxAcceptsPerSecond = 64;

struct Address
{
    sockaddr_un addr{};
    socklen_t size = 0;
};

std::optional<Address> pathAddress(const QByteArray& path)
{
    Address a;
    if (path.isEmpty() || path.size() + 1 > qsizetype(sizeof a.addr.sun_path)) {
        return std::nullopt;
    }
    a.addr.sun_family = AF_UNIX;
    std::memcpy(a.addr.sun_path, path.constData(), size_t(path.size()));
    a.size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + 1);
    return a;
}

quint64 inodeAt(const QByteArray& path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) ? quint64(st.st_ino) : 0;
}

} // namespace

namespace LocalMessage {

bool send(const QByteArray& path, const QByteArray& message, int timeoutMs)
{
    const std::optional<Address> address = pathAddress(path);
    if (!address) {
        return false;
    }
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A full backlog (EAGAIN) is a listener still busy starting: the caller asks again.
    if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address->addr), address->size) != 0) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd.get(), message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const qint64 left = timeoutMs - waited.elapsed();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd.get(), POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return true;
}

} // namespace LocalMessage

// One connected peer, read as its bytes come until it says the word, ends,
// errs, talks too much or outlives its time.
class LocalListener::Peer : public QObject
{
public:
    Peer(int fd, LocalListener* listener)
        : QObject(listener), m_fd(fd), m_listener(listener),
          m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, guard([this] {
                    if (readSome()) {
                        LocalListener* const listener = m_listener;
                        drop();
                        emit listener->heard();
                    }
                }));
        QTimer::singleShot(kPeerLifeMs, this, [this] { drop(); });
    }
    ~Peer() override
    {
        closeFd();
    }
    void drop()
    {
        closeFd();
        m_listener->m_peers.removeOne(this);
        deleteLater();
    }

private:
    void closeFd()
    {
        if (m_fd >= 0) {
            m_notifier->setEnabled(false);
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // True once the word has come. One bounded read per wake-up, so a peer that
    // floods the socket cannot hold the thread.
    bool readSome()
    {
        if (m_fd < 0) {
            return false;
        }
        char chunk[512];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return false;
        }
        if (got <= 0) {
            drop();
            return false;
        }
        m_total += got;
        m_seen.append(chunk, got);
        if (m_seen.contains(m_listener->m_word)) {
            return true;
        }
        if (m_total > kMaxPeerBytes) {
            drop();
            return false;
        }
        // Keep only what could still begin the word in the next piece.
        m_seen = m_seen.right(m_listener->m_word.size() - 1);
        return false;
    }

    int m_fd;
    LocalListener* m_listener;
    QSocketNotifier* m_notifier;
    QByteArray m_seen;
    qsizetype m_total = 0;
};

LocalListener::LocalListener(const QByteArray& word, QObject* parent) : QObject(parent), m_word(word)
{}

LocalListener::~LocalListener()
{
    // Peers reach back into the list; free them while it is still there.
    qDeleteAll(QList<Peer*>(m_peers));
    if (m_fd >= 0) {
        ::close(m_fd);
        // Only our own socket: a later holder may have put its own there meanwhile.
        if (m_inode != 0 && inodeAt(m_path) == m_inode) {
            ::unlink(m_path.constData());
        }
    }
}

bool LocalListener::listen(const QByteArray& path)
{
    const std::optional<Address> address = pathAddress(path);
    if (m_fd >= 0 || !address) {
        return false;
    }
    // A socket there was left by a copy that is gone (whoever calls this holds the
    // lock); anything else there is not ours to remove.
    if (inodeAt(path) != 0) {
        ::unlink(path.constData());
    }
    // Close-on-exec: a browser started from the program must not keep the name
    // taken after the program has ended.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address->addr), address->size) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    // The user's alone, also where the folder's own mode would not keep others out.
    ::chmod(path.constData(), 0600);
    m_fd = fd;
    m_path = path;
    m_inode = inodeAt(path);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, guard([this] { acceptPeers(); }));
    return true;
}

void LocalListener::acceptPeers()
{
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (now - m_windowStartMs >= 1000) {
        m_windowStartMs = now;
        m_acceptedInWindow = 0;
    }
    for (;;) {
        if (m_acceptedInWindow >= kMaxAcceptsPerSecond) {
            m_notifier->setEnabled(false);
            QTimer::singleShot(int(qMax<qint64>(1, m_windowStartMs + 1000 - now)), m_notifier,
                               [n = m_notifier] { n->setEnabled(true); });
            return;
        }
        const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: the waiting peer would wake us again at
                // once and spin the thread, so rest a moment.
                m_notifier->setEnabled(false);
                QTimer::singleShot(500, m_notifier, [n = m_notifier] { n->setEnabled(true); });
            }
            return;
        }
        ++m_acceptedInWindow;
        // The socket's folder keeps other users out; should it not, only this
        // user's own copies are heard all the same.
        ucred cred{};
        socklen_t size = sizeof cred;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::getuid()) {
            ::close(peer);
            continue;
        }
        // The oldest peer makes room: none that only holds on blocks a later copy.
        if (m_peers.size() >= kMaxPeers) {
            m_peers.first()->drop();
        }
        m_peers.append(new Peer(peer, this));
    }
}
