// One Quarn per user: the first start holds a lock file in the runtime
// folder and listens on a local socket there; a second start finds the
// lock taken, asks the first to raise its window, and exits.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace quarn {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder`: the user's runtime folder (created with mode 0700 when missing).
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime folder ($XDG_RUNTIME_DIR, or Qt's fallback).
    static QString runtimeFolder();

    // True when this process is the first: it keeps the lock and listens.
    // False when another holds the lock: that one was asked to raise its
    // window (when it answers within a second).
    bool claim();
    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // Another start asked for the window.
    void raiseRequested();

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace quarn
