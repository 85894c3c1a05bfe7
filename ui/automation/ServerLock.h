// The server lock: the count of live automation objects, which keeps a
// process alive for its clients. It tells whoever listens when objects come
// and go; it knows nothing of what the process shows.
#pragma once

#include <QObject>

class ServerLock : public QObject {
    Q_OBJECT

public:
    // startedForClients: the system started the process for an automation
    // client, so the process is not under the user's control until its last
    // object goes.
    explicit ServerLock(bool startedForClients = false, QObject* parent = nullptr);

    void Lock();
    void Unlock();
    int Count() const { return count_; }
    bool UserControl() const { return userControl_; }

signals:
    // true with the first live object, false when the last one goes.
    void HeldChanged(bool held);
    // The last object went in a process started for clients; from now on the
    // user controls the process.
    void ReleasedByClients();

private:
    int count_ = 0;
    bool userControl_;
};
