#pragma once

#include <QObject>
#include <QString>

class LocalListener;

// One running copy per database file. The first copy holds, for its whole life,
// a lock on the folder that holds the file and on the lock file beside it (the
// kernel drops both when the process ends, however it ends), and listens for
// later copies on a socket only its user can reach; a later copy asks it to show
// its window and ends. Where neither lock can be taken, no copy runs.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& databasePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is the one to run. Otherwise either the running copy
    // has been asked to show itself (waiting up to `patience` ms for it to start
    // listening), or no lock can be taken here, or the copy that holds it could
    // not be reached, and Refusal() says why; this copy should end either way.
    bool Claim(int patienceMs = 10000);
    // Holds the lock without listening or asking the running copy anything: false
    // while another copy holds it, or when no lock can be taken (Refusal()).
    bool HoldWithoutHandOver();
    // Why this copy cannot run, in Chinese, naming the files; empty when the
    // lock is ours or the copy that holds it was asked to show itself.
    QString Refusal() const
    {
        return m_refusal;
    }

    // Where the copy that holds the lock on this database listens: a socket in
    // $XDG_RUNTIME_DIR, or where that is not the user's alone, in a folder of the
    // user's own cache. Empty when there is no such folder.
    static QString SocketPath(const QString& databasePath);

signals:
    // A later copy asked this one to show its window.
    void showRequested();

private:
    enum class Lock
    {
        Ours,
        Taken,
        Impossible
    };
    Lock tryLock();
    bool handOver();

    QString m_databasePath;
    QString m_lockPath;
    QString m_folder;
    QString m_socketPath;
    QString m_refusal;
    int m_folderFd = -1;
    int m_lockFd = -1;
    LocalListener* m_listener = nullptr;
};
