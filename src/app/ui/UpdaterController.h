// The app's update check. With no feed configured (the default build) a
// check only says so. With a feed it reads the feed's JSON once per check
// and tells whether a newer version exists; it never downloads or runs
// anything. One instance for the life of the process.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QNetworkAccessManager;

namespace quarn {

class UpdaterController : public QObject {
    Q_OBJECT

public:
    // Tells the user something: a title and a text.
    using Inform = std::function<void(const std::string& title, const std::string& text)>;
    static constexpr int feedTimeoutMs = 15000;

    UpdaterController(std::string feedURL, std::string currentVersion, Inform inform, QObject* parent = nullptr);

    // The program's instance: the build's feed and version, message boxes.
    // Created on first use.
    static UpdaterController& shared();

    const std::string& feedURL() const { return feedURL_; }
    bool hasFeed() const { return !feedURL_.empty(); }
    // The manual check: the menu command, the tray panel and the settings page send it.
    void checkForUpdates();
    // Tells what a fetched feed says (its text, or an error when the fetch failed).
    void feedArrived(const std::string& body, const std::string& error);
    bool checking() const { return checking_; }

private:
    std::string feedURL_;
    std::string currentVersion_;
    Inform inform_;
    QNetworkAccessManager* network_ = nullptr;
    bool checking_ = false;
};

}  // namespace quarn
