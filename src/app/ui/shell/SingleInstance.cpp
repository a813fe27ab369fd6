/*
 * Keeps one process per user through a lock file and a local socket in the runtime folder. claim
 * takes the lock without waiting. The holder then removes any leftover socket and listens, and
 * turns each read that contains a newline into raiseRequested. A later process that finds the lock
 * taken connects, sends a raise line, and returns false so that its caller can exit.
 */
#include "app/ui/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quarn {
namespace {

// The time in milliseconds the second process waits, both to connect and to send.
constexpr int answerMs = 1000;
const QByteArray raiseMessage = QByteArrayLiteral("raise\n");

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockPath() const { return QDir(folder_).filePath(QStringLiteral("Quarn.lock")); }
QString SingleInstance::socketPath() const { return QDir(folder_).filePath(QStringLiteral("Quarn.socket")); }

bool SingleInstance::claim() {
    if (!QDir().mkpath(folder_)) return true;  // no runtime folder: nothing to share, run alone
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    lock_ = std::make_unique<QLockFile>(lockPath());
    lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
    if (!lock_->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(answerMs)) {
            socket.write(raiseMessage);
            socket.waitForBytesWritten(answerMs);
            socket.disconnectFromServer();
        }
        // Drops the lock object, which this process never held, and reports that another instance
        // runs.
        lock_.reset();
        return false;
    }
    // The lock is ours, so a socket file left there belongs to a process that is gone.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen still returns true: this process keeps the lock and runs, but it cannot be
    // reached by raise requests.
    if (!server_->listen(socketPath())) return true;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains('\n')) Q_EMIT raiseRequested();
            });
        }
    });
    return true;
}

}  // namespace quarn
