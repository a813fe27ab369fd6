/*
 * Runs the first-launch sheet: a fixed-size modal dialog with a header, three stacked pages
 * (welcome, permissions, finish) and a footer holding Back, page dots and a primary button. The
 * widgets are built once in the constructor; every text, visibility and enabled state is then set
 * by render, which reads the view's step state, the model's settings and the collector status
 * through OnboardingPresenter and runs again on each relevant model signal. Buttons hand the
 * presenter's answer to step, which re-renders or finishes; finishing marks onboarding done,
 * accepts the dialog and then clears the show flag. Install and notification requests set a busy
 * flag, re-render, and clear it in a callback guarded by QPointer.
 */
#include "app/ui/pages/onboarding/OnboardingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/ModelActions.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/Card.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/SymbolIcons.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {


// A font of `points` at a 13-point body size, scaled to the application font.
QFont displayFont(double points, bool bold) {
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of −1, so 10 points is assumed; a 10-point
    // application font and points = 28 give 10 × 28 / 13 ≈ 21.5 points.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(base * points / 13.0);
    if (bold) font.setWeight(QFont::Bold);
    return font;
}

// The application's own icon from the desktop's icon theme (read off the
// GUI thread, so it may arrive later); the bundled app symbol until then
// and when the desktop has none.
QPixmap appIcon(int size, const QWidget& widget) {
    QPixmap icon = AppIcons::pixmap(QStringLiteral("quarn"), size);
    if (!icon.isNull()) return icon;
    return SymbolIcons::pixmap(QStringLiteral("app.fill"), size, Palette::color(Tint::accent, widget.palette()),
                               widget.devicePixelRatioF());
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // HexArgb keeps the separator colour's alpha in the style sheet, where a plain hex name would
    // drop it.
    line->setStyleSheet(QStringLiteral("color: %1; background: %1;")
                            .arg(Palette::separator(parent->palette()).name(QColor::HexArgb)));
    return line;
}

// A symbol drawn in a tint, redrawn when the palette changes.
class SymbolLabel final : public QLabel {
public:
    SymbolLabel(QString name, int size, Tint tint, QWidget* parent)
        : QLabel(parent), name_(std::move(name)), size_(size), tint_(tint) {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        refresh();
    }

protected:
    // The base handler runs first; then a palette change draws the symbol again so its tint
    // follows the new palette.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) refresh();
    }

private:
    // The pixmap is drawn at the label's device pixel ratio, so the symbol matches the screen it
    // is on.
    void refresh() {
        setPixmap(SymbolIcons::pixmap(name_, size_, Palette::color(tint_, palette()), devicePixelRatioF()));
    }
    QString name_;
    int size_;
    Tint tint_;
};

// Three 6-point dots, 6 points apart, coloured as the presenter says.
class PageDots final : public QWidget {
public:
    // Fixed at 30 × 6 pixels: three 6-pixel dots and two 6-pixel gaps, matching the 12-pixel step
    // in paintEvent.
    explicit PageDots(QWidget* parent) : QWidget(parent) { setFixedSize(3 * 6 + 2 * 6, 6); }
    void setFooter(const OnboardingFooter& footer) {
        footer_ = footer;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // As many dots are drawn as the footer holds; dotOpacity is indexed alongside, so it needs
        // at least as many entries as dots.
        for (std::size_t dot = 0; dot < footer_.dots.size(); ++dot) {
            painter.setBrush(Palette::color(footer_.dots[dot], palette(), footer_.dotOpacity[dot]));
            painter.drawEllipse(QRectF(static_cast<double>(dot) * 12.0, 0, 6, 6));
        }
    }

private:
    OnboardingFooter footer_;
};

// A wrapping label whose text is looked up again at each render.
TintedLabel* textLabel(QWidget* parent, const QFont& font, Tint tint, bool wraps) {
    auto* label = new TintedLabel(tint, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

// The pages are added as welcome, permissions, finish, and render picks one by index from
// OnboardingPresenter::shownPage, so this order must match the presenter's.
OnboardingView::OnboardingView(AppModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Quarn"));
    setFixedSize(sheetWidth, sheetHeight);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider(this));

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildWelcome());
    pages_->addWidget(buildPermissions());
    pages_->addWidget(buildFinish());
    column->addWidget(pages_, 1);

    column->addWidget(divider(this));
    column->addWidget(buildFooter());

    // A new status from the model drops any status reread here, so the model's value is shown
    // again.
    connect(&model_.history(), &HistoryState::agentStatusChanged, this, [this] {
        rereadStatus_.reset();
        render();
    });
    connect(&model_.settings(), &SettingsState::notificationsAuthorizedChanged, this, &OnboardingView::render);
    connect(&model_.settings(), &SettingsState::telemetryEnabledChanged, this, &OnboardingView::render);
    connect(&model_.settings(), &SettingsState::crashReportsEnabledChanged, this, &OnboardingView::render);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &OnboardingView::render);
    // Turning the flag off elsewhere closes an open sheet; finishOnboarding accepts before
    // clearing the flag, so by the time this runs the sheet is already hidden and close is not
    // called.
    connect(&model_.settings(), &SettingsState::showOnboardingChanged, this, [this] {
        if (!model_.settings().showOnboarding() && isVisible()) close();
    });
    // The first render fills in every text before the dialog is shown.
    render();
}

QWidget* OnboardingView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setFixedSize(22, 22);
    icon->setScaledContents(true);
    // A 44-pixel image scaled into the 22-pixel label stays sharp at up to twice the pixel
    // density.
    icon->setPixmap(appIcon(44, *this));
    // When the icon theme finishes loading, the label gets the app's icon in place of the fallback
    // symbol; with the label as context, the connection ends when the label is destroyed.
    connect(&AppIcons::shared(), &AppIcons::loaded, icon, [this, icon] { icon->setPixmap(appIcon(44, *this)); });
    row->addWidget(icon);
    // The product name is a name, not a text to translate.
    auto* name = new TintedLabel(QStringLiteral("Quarn"), TextStyle::headline, Tint::primary, header);
    row->addWidget(name);
    row->addStretch(1);
    skip_ = new QPushButton(header);
    skip_->setObjectName(QStringLiteral("onboardingSkip"));
    skip_->setFlat(true);
    skip_->setAutoDefault(false);
    skip_->setCursor(Qt::PointingHandCursor);
    // Each button asks the presenter what its press means for state_, and step acts on that
    // answer.
    connect(skip_, &QPushButton::clicked, this, [this] { step(OnboardingPresenter::skip(state_)); });
    row->addWidget(skip_);
    return header;
}

QWidget* OnboardingView::buildWelcome() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 22, 28, 0);
    column->setSpacing(18);
    auto* icon = new QLabel(page);
    icon->setFixedSize(88, 88);
    icon->setScaledContents(true);
    icon->setPixmap(appIcon(176, *this));
    column->addWidget(icon);

    auto* title = textLabel(page, displayFont(28, true), Tint::primary, true);
    // The object name is the lookup key; render sets the label's text to its translation on every
    // pass.
    title->setObjectName(QStringLiteral("Every process. Every state. Accounted for."));
    column->addWidget(title);
    auto* intro = textLabel(page, Typography::font(TextStyle::body), Tint::secondary, true);
    intro->setObjectName(QStringLiteral(
        "Quarn keeps a local record of every process on your computer: its owner, its state, what changed, and what "
        "you can do about it."));
    column->addWidget(intro);

    auto* points = new QVBoxLayout();
    points->setSpacing(7);
    const std::pair<const char*, const char*> lines[] = {
        {"Footprint-level history, not just a live snapshot", "chart.line.uptrend.xyaxis"},
        {"Ownership evidence for every process", "point.3.connected.trianglepath.dotted"},
        {"Stop, restart, or leave it alone — with confirmation", "slider.horizontal.3"},
    };
    const QFont callout = Typography::font(TextStyle::callout);
    const int symbolSize = QFontMetrics(callout).height();
    // Each point pairs a text key with a symbol name; the symbol is one callout line high so it
    // lines up with the text's first line.
    for (const auto& [key, symbol] : lines) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new SymbolLabel(QString::fromLatin1(symbol), symbolSize, Tint::primary, page), 0, Qt::AlignTop);
        auto* label = textLabel(page, callout, Tint::primary, true);
        label->setObjectName(QString::fromUtf8(key));
        row->addWidget(label, 1);
        points->addLayout(row);
    }
    column->addLayout(points);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::buildPermissions() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 22, 28, 0);
    column->setSpacing(16);
    auto* title = textLabel(page, displayFont(26, true), Tint::primary, true);
    title->setObjectName(QStringLiteral("No admin. No special access."));
    column->addWidget(title);
    auto* intro = textLabel(page, Typography::font(TextStyle::callout), Tint::secondary, true);
    intro->setObjectName(QStringLiteral(
        "Quarn reads process data as your user. It does not ask for root or any special access. The only optional "
        "permission is notifications."));
    column->addWidget(intro);
    // Cards are built as 0, 1, 2, and render indexes cardDetails_ and cardButtons_ by those same
    // numbers.
    for (int card = 0; card < 3; ++card) column->addWidget(buildCard(card));
    auto* later = textLabel(page, Typography::font(TextStyle::caption), Tint::tertiary, true);
    later->setObjectName(QStringLiteral("You can change all of this later in Settings."));
    column->addWidget(later);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::buildCard(int index) {
    // Indexed by card, so index must be 0, 1 or 2.
    static const char* const icons[] = {"person.crop.circle", "bolt.horizontal.circle", "bell.badge"};
    auto* card = new Card(Card::quiet(), this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    const QFont title3 = Typography::font(TextStyle::title3);
    auto* symbol = new SymbolLabel(QString::fromLatin1(icons[index]), QFontMetrics(title3).height(), Tint::teal, card);
    symbol->setFixedWidth(24);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* title = textLabel(card, Typography::font(TextStyle::headline), Tint::primary, false);
    // cardTitle marks this label so render can find it among all children and set the title of the
    // card at that index.
    title->setProperty("cardTitle", index);
    auto* detail = textLabel(card, Typography::font(TextStyle::caption), Tint::secondary, true);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    // cardDetails_ and cardButtons_ grow together, one entry per card in build order; card 0
    // stores nullptr because it has no button.
    cardDetails_.push_back(detail);

    // Card 1 installs the collector and card 2 asks for notifications; card 0 has no action.
    QPushButton* button = nullptr;
    if (index == 1) {
        button = new QPushButton(card);
        connect(button, &QPushButton::clicked, this, &OnboardingView::installCollector);
    } else if (index == 2) {
        button = new QPushButton(card);
        connect(button, &QPushButton::clicked, this, &OnboardingView::requestNotifications);
    }
    if (button) {
        // Return belongs to Continue and Start Quarn only.
        button->setAutoDefault(false);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    cardButtons_.push_back(button);
    return card;
}

QWidget* OnboardingView::buildFinish() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 22, 28, 0);
    column->setSpacing(16);
    // The seal is as tall as one line of a 40-point display font.
    const int sealSize = QFontMetrics(displayFont(40, false)).height();
    column->addWidget(new SymbolLabel(QStringLiteral("checkmark.seal.fill"), sealSize, Tint::teal, page));
    auto* title = textLabel(page, displayFont(28, true), Tint::primary, true);
    title->setObjectName(QStringLiteral("You're set."));
    column->addWidget(title);
    // What closing the window does depends on the desktop, so this text is chosen at each render.
    closingNote_ = textLabel(page, Typography::font(TextStyle::body), Tint::secondary, true);
    column->addWidget(closingNote_);
    column->addWidget(divider(page));

    // The switches and their notes sit closer together than the page's items.
    auto* privacy = new QVBoxLayout();
    privacy->setSpacing(4);
    telemetry_ = new QCheckBox(page);
    // A toggle writes straight to settings; the settings' change signal then re-renders the sheet.
    connect(telemetry_, &QCheckBox::toggled, this, [this](bool on) { model_.settings().setTelemetryEnabled(on); });
    privacy->addWidget(telemetry_);
    telemetryNote_ = textLabel(page, Typography::font(TextStyle::caption), Tint::secondary, true);
    privacy->addWidget(telemetryNote_);
    privacy->addSpacing(12);
    crashReports_ = new QCheckBox(page);
    connect(crashReports_, &QCheckBox::toggled, this, &OnboardingView::setCrashReports);
    privacy->addWidget(crashReports_);
    crashNote_ = textLabel(page, Typography::font(TextStyle::caption), Tint::secondary, true);
    privacy->addWidget(crashNote_);
    column->addLayout(privacy);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 14, 20, 14);
    back_ = new QPushButton(footer);
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, [this] { step(OnboardingPresenter::back(state_)); });
    row->addWidget(back_);
    row->addStretch(1);
    auto* dots = new PageDots(footer);
    dots_ = dots;
    row->addWidget(dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    primary_ = new QPushButton(footer);
    primary_->setDefault(true);
    primary_->setAutoDefault(true);
    connect(primary_, &QPushButton::clicked, this, [this] { step(OnboardingPresenter::primary(state_)); });
    row->addWidget(primary_);
    return footer;
}

// The stack's index, which render sets from the presenter on each pass.
int OnboardingView::shownPage() const { return pages_->currentIndex(); }

std::optional<AgentInstaller::Status> OnboardingView::collectorStatus() const {
    // A status reread after an install is shown until the model reports a status of its own.
    if (rereadStatus_) return rereadStatus_;
    return model_.history().agentStatus();
}

void OnboardingView::render() {
    // Skip and Back are translated here on each pass, since they carry no lookup key.
    skip_->setText(q(L10n::t("Skip")));
    skip_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }")
                             .arg(Palette::color(Tint::secondary, palette()).name(QColor::HexArgb)));
    back_->setText(q(L10n::t("Back")));

    // Static texts carry their lookup key as their object name.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString key = label->objectName();
        // Running on every render lets a language change translate every static text again.
        if (!key.isEmpty()) label->setText(q(L10n::t(key.toStdString())));
    }

    // Back's visibility, the primary title and the dots all come from state_ alone.
    const OnboardingFooter footer = OnboardingPresenter::footer(state_);
    back_->setVisible(footer.showsBack);
    primary_->setText(q(footer.primaryTitle));
    static_cast<PageDots*>(dots_)->setFooter(footer);
    pages_->setCurrentIndex(OnboardingPresenter::shownPage(state_));
    // Without a status area the app quits with its last window (the shell decides at launch).
    closingNote_->setText(q(OnboardingPresenter::closingNote(QGuiApplication::quitOnLastWindowClosed())));

    const std::vector<PermissionCard> cards =
        OnboardingPresenter::cards(collectorStatus(), model_.settings().notificationsAuthorized(), state_);
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant card = label->property("cardTitle");
        if (card.isValid()) label->setText(q(cards[static_cast<std::size_t>(card.toInt())].title));
    }
    for (std::size_t index = 0; index < cards.size(); ++index) {
        cardDetails_[index]->setText(q(cards[index].detail));
        QPushButton* button = cardButtons_[index];
        if (!button) continue;
        // A card without an action title hides its button; a disabled card keeps its button
        // visible but unclickable.
        button->setVisible(cards[index].actionTitle.has_value());
        button->setText(q(cards[index].actionTitle.value_or(std::string())));
        button->setEnabled(!cards[index].disabled);
    }

    {
        const OnboardingPrivacy privacy =
            OnboardingPresenter::privacy(model_.settings().telemetryService(), model_.settings().telemetryEnabled(),
                                         model_.settings().crashReportsEnabled());
        // The blockers keep setChecked from emitting toggled, which would write the shown values
        // back to settings and start render again.
        const QSignalBlocker blockTelemetry(telemetry_);
        const QSignalBlocker blockCrashes(crashReports_);
        telemetry_->setText(q(privacy.telemetryLabel));
        telemetry_->setChecked(privacy.telemetryOn);
        telemetry_->setEnabled(privacy.enabled);
        telemetryNote_->setText(q(privacy.telemetryNote));
        crashReports_->setText(q(privacy.crashReportsLabel));
        crashReports_->setChecked(privacy.crashReportsOn);
        crashReports_->setEnabled(privacy.enabled);
        crashNote_->setText(q(privacy.crashReportsNote));
        // An empty crash note hides its label so it takes no space in the layout.
        crashNote_->setVisible(!privacy.crashReportsNote.empty());
    }
    // Return always belongs to the footer's primary button, even after a
    // click moved the focus to another button.
    primary_->setDefault(true);
}

void OnboardingView::step(OnboardingStep step) {
    // finish ends onboarding and moved re-renders; any other step leaves the view as it is.
    if (step == OnboardingStep::finish) return finishOnboarding();
    if (step == OnboardingStep::moved) render();
}

void OnboardingView::finishOnboarding() {
    // Order matters: clearing the flag while the sheet is still visible would fire
    // showOnboardingChanged and close it instead of accepting it.
    model_.settings().markOnboardingDone();
    // Accepted before the flag is cleared, so the sheet ends as finished
    // rather than as closed by the window system.
    if (isVisible()) accept();
    model_.settings().setShowOnboarding(false);
}

void OnboardingView::installCollector() {
    // state_.installing is read by the presenter on the render below and stays set until the
    // install's callback clears it.
    state_.installing = true;
    render();
    // The QPointer lets the callback see whether the dialog was destroyed before the install
    // finished.
    QPointer<OnboardingView> self(this);
    model_.actions().installAgent([self] {
        if (!self) return;
        self->state_.installing = false;
        self->render();
        // A collector installed a moment ago is often not running yet when
        // the model reads its status; read it once more a little later so
        // the card does not keep offering the install until the next
        // history refresh.
        if (!OnboardingPresenter::needsStatusRecheck(self->collectorStatus())) return;
        // Without a scheduler there is no later reread, and the card waits for the model's next
        // status.
        const std::shared_ptr<Scheduler>& scheduler = self->model_.services().scheduler;
        if (!scheduler) return;
        scheduler->schedule(OnboardingPresenter::statusRecheckSeconds, [self] {
            if (self) self->recheckCollector();
        });
    });
}

void OnboardingView::recheckCollector() {
    const ModelServices& services = model_.services();
    // With no collector or no executor there is nothing to read, so the card stays as it is.
    if (!services.collector || !services.actionExecutor) return;
    QPointer<OnboardingView> self(this);
    // The status is read through the action executor; the result comes back by a queued call on
    // the application object, where self is checked again before use.
    services.actionExecutor->post([collector = services.collector, self] {
        AgentInstaller::Status status;
        try {
            status = collector->status();
        } catch (...) {
            return;  // an unreadable status leaves the card as it is
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, status = std::move(status)] {
                if (!self) return;
                // The stored status is shown in place of the model's until agentStatusChanged
                // resets it.
                self->rereadStatus_ = status;
                self->render();
            },
            Qt::QueuedConnection);
    });
}

void OnboardingView::requestNotifications() {
    state_.requesting = true;
    render();
    QPointer<OnboardingView> self(this);
    // The granted flag is ignored; render reads notificationsAuthorized from settings instead.
    model_.settings().requestNotifications([self](bool) {
        if (!self) return;
        self->state_.requesting = false;
        self->render();
    });
}

void OnboardingView::setCrashReports(bool enabled) { model_.settings().setCrashReportsEnabled(enabled); }

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press Continue or Start Quarn whichever control has
    // the focus; no other button answers them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // click() emits clicked, so Return runs the same step as a mouse click on the primary
        // button.
        primary_->click();
        return;
    }
    // Every other key, Escape included, goes to QDialog's own handling.
    QDialog::keyPressEvent(event);
}

void OnboardingView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // skip_ is null until buildHeader has run, so a palette change during construction does not
    // render half-built widgets.
    if (event->type() == QEvent::PaletteChange && skip_) render();
}

}  // namespace quarn
