/*
 * Runs the manual update check. A check with no feed, or with an address that is not a valid http
 * or https URL, only informs the user. Otherwise one GET of the feed starts, and further checks
 * are ignored while it is in flight. The reply's body or its error text goes to feedArrived, which
 * clears the checking flag and tells the outcome through the inform callback. The shared instance
 * informs with message boxes over the active window.
 */
#include "app/ui/UpdaterController.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "BuildConfig.h"
#include "app/present/shell/UpdateCheckPresenter.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"

namespace quarn {
namespace {

// The largest feed read; a feed is a few hundred bytes.
constexpr qint64 maximumFeedBytes = 64 * 1024;

// The box opens without blocking and deletes itself when closed, so this returns at once.
void showMessage(const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Information, q(title),
                                q(text), QMessageBox::Ok, QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The feed's address and a server's reason come from outside.
    showPlainTexts(*box);
    box->open();
}

}  // namespace

UpdaterController::UpdaterController(std::string feedURL, std::string currentVersion, Inform inform, QObject* parent)
    : QObject(parent), feedURL_(std::move(feedURL)), currentVersion_(std::move(currentVersion)), inform_(std::move(inform)) {}

UpdaterController& UpdaterController::shared() {
    // Made once on the first call and parented to the application object, which then owns it.
    static auto* controller = new UpdaterController(build::updateFeedURL, build::version, showMessage, qApp);
    return *controller;
}

void UpdaterController::checkForUpdates() {
    if (!hasFeed()) {
        inform_(UpdateCheckPresenter::title(), UpdateCheckPresenter::noFeedMessage());
        return;
    }
    // A check sent while another is in flight is dropped without a message; only feedArrived
    // clears checking_.
    if (checking_) return;
    const QUrl url(q(feedURL_));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        inform_(UpdateCheckPresenter::title(), UpdateCheckPresenter::failedMessage(feedURL_));
        return;
    }
    if (network_ == nullptr) network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // A transfer stalled for 15000 ms is aborted and then arrives in finished as an error.
    request.setTransferTimeout(feedTimeoutMs);
    // Follows redirects, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    checking_ = true;
    QNetworkReply* reply = network_->get(request);
    // Once more than 64 KiB have arrived the reply is aborted. The abort makes finished report an
    // error, so an oversized feed is told as a failure.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maximumFeedBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred deletion, since this runs inside the reply's own signal.
        reply->deleteLater();
        const bool failed = reply->error() != QNetworkReply::NoError;
        // On success at most maximumFeedBytes are read; on failure the body is empty and the
        // reply's error string is passed on.
        feedArrived(failed ? std::string() : reply->read(maximumFeedBytes).toStdString(),
                    failed ? reply->errorString().toStdString() : std::string());
    });
}

void UpdaterController::feedArrived(const std::string& body, const std::string& error) {
    checking_ = false;
    if (!error.empty()) {
        // A non-empty error wins over any body.
        inform_(UpdateCheckPresenter::title(), UpdateCheckPresenter::failedMessage(error));
        return;
    }
    const auto entry = UpdateCheckPresenter::parseFeed(body);
    if (!entry) {
        // A feed that does not parse names the feed's address, not a parse error.
        inform_(UpdateCheckPresenter::title(), UpdateCheckPresenter::failedMessage(feedURL_));
        return;
    }
    inform_(UpdateCheckPresenter::title(), UpdateCheckPresenter::resultMessage(*entry, currentVersion_));
}

}  // namespace quarn
