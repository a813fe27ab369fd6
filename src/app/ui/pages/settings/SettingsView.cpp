/*
 * Builds the settings page as a centred, scrolling column of titled cards and keeps it in step
 * with the model. render() gathers settings, live and history state plus the injected services
 * into a SettingsInput. SettingsPresenter turns that into page_, and render copies each text,
 * visibility and enablement onto the widgets. Every connected model change signal triggers render.
 * User choices go to the model first and are then rendered. A collector install or removal holds
 * busy_ until its completion callback.
 */
#include "app/ui/pages/settings/SettingsView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/Card.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/settings/SegmentedPicker.h"

namespace quarn {
namespace {

// Cap on the form's width. Wider windows leave the extra space to the spacers on either side.
constexpr int pageMaximumWidth = 860;
constexpr int rowLabelWidth = 150;
constexpr int cardPadding = 14;

// A wrapping, tinted caption that starts empty; render fills it in.
TintedLabel* caption(QWidget* parent, TextStyle style = TextStyle::caption, Tint tint = Tint::secondary) {
    auto* label = new TintedLabel(QString(), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

// Every label of the page draws its text as typed: the database path and
// the failure that names it come from outside.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Every row label has the same minimum width, so the content after it starts in one column across
// all cards.
QLabel* rowLabel(QWidget* parent) {
    auto* label = plainLabel(parent);
    label->setFont(Typography::font(TextStyle::body));
    label->setMinimumWidth(rowLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A labelled row: the label on the left, the content items side by side, 8 points apart.
QHBoxLayout* labelledRow(QVBoxLayout* card, QLabel* label) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(label);
    card->addLayout(row);
    return row;
}

// render runs on every live sample change. A label whose text is equal is left untouched rather
// than set again.
void setIfChanged(QLabel* label, const std::string& text) {
    const QString value = q(text);
    if (label->text() != value) label->setText(value);
}

}  // namespace

// services_ supplies everything outside the model: the update check and feed, the desktop, the log
// and data paths, the version, the database path and the clock. This constructor passes the
// system's.
SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : SettingsView(model, SettingsViewServices::system(), parent) {}

SettingsView::SettingsView(AppModel& model, SettingsViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The whole page scrolls. setWidgetResizable lets the content follow the viewport's width,
    // which the centring below relies on.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(24, 20, 24, 24);
    auto* form = new QWidget(content);
    form->setMaximumWidth(pageMaximumWidth);
    // Zero-stretch spacers around a stretch-1 form. Once the form reaches pageMaximumWidth, the
    // spare width falls to the two spacers, which keeps the form centred.
    centring->addStretch(0);
    centring->addWidget(form, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // One header and card per section; returns the card's column.
    auto section = [&]() {
        auto* header = plainLabel(form);
        header->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
        // The first header gets no top margin and later ones get 14, so sections stand apart.
        // headers_ keeps them in order, and render pairs it by index with page_.headers.
        header->setContentsMargins(4, headers_.empty() ? 0 : 14, 0, 2);
        headers_.push_back(header);
        column->addWidget(header);
        auto* card = new Card(Card::section(), form);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(cardPadding, 12, cardPadding, 12);
        inner->setSpacing(10);
        column->addWidget(card);
        return inner;
    };

    // Language
    QVBoxLayout* card = section();
    languageLabel_ = rowLabel(form);
    QHBoxLayout* row = labelledRow(card, languageLabel_);
    languagePicker_ = new SegmentedPicker(form);
    row->addWidget(languagePicker_);
    row->addStretch(1);
    languageCaption_ = caption(form);
    card->addWidget(languageCaption_);

    // Updates: the version and its caption beside the button, aligned at their tops.
    card = section();
    row = new QHBoxLayout;
    row->setSpacing(12);
    auto* versionColumn = new QVBoxLayout;
    versionColumn->setSpacing(3);
    versionLine_ = plainLabel(form);
    versionLine_->setFont(Typography::font(TextStyle::headline));
    updatesCaption_ = caption(form);
    versionColumn->addWidget(versionLine_);
    versionColumn->addWidget(updatesCaption_);
    row->addLayout(versionColumn, 1);
    checkUpdates_ = new QPushButton(form);
    // AlignTop keeps the button level with the version line when the caption wraps onto several
    // lines.
    row->addWidget(checkUpdates_, 0, Qt::AlignTop);
    card->addLayout(row);

    // Permissions
    card = section();
    notificationsLabel_ = rowLabel(form);
    row = labelledRow(card, notificationsLabel_);
    notificationsStatus_ = new TintedLabel(QString(), TextStyle::body, Tint::secondary, form);
    enableNotifications_ = new QPushButton(form);
    row->addWidget(notificationsStatus_);
    row->addWidget(enableNotifications_);
    row->addStretch(1);
    permissionsCaption_ = caption(form);
    card->addWidget(permissionsCaption_);

    // Privacy
    card = section();
    telemetry_ = new QCheckBox(form);
    crashReports_ = new QCheckBox(form);
    card->addWidget(telemetry_);
    card->addWidget(crashReports_);
    privacyCaption_ = caption(form);
    card->addWidget(privacyCaption_);

    // Menu bar
    card = section();
    metricLabel_ = rowLabel(form);
    row = labelledRow(card, metricLabel_);
    metricPicker_ = new SegmentedPicker(form);
    row->addWidget(metricPicker_);
    row->addStretch(1);
    menuBarCaption_ = caption(form);
    card->addWidget(menuBarCaption_);

    // Self cost: a grid of two rows, the collector first.
    card = section();
    // Grid row k shows the presenter's cost row k: a label, CPU, memory, and a detail caption
    // whose column takes the spare width.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    // Monospaced digits keep the columns from shifting as the figures change between samples.
    const QFont figures = Typography::monospacedDigits(Typography::font(TextStyle::body));
    for (int k = 0; k < 2; ++k) {
        CostRow& cost = costRows_[k];
        cost.label = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, form);
        cost.cpu = plainLabel(form);
        cost.cpu->setFont(figures);
        cost.memory = plainLabel(form);
        cost.memory->setFont(figures);
        cost.detail = caption(form);
        grid->addWidget(cost.label, k, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(cost.cpu, k, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(cost.memory, k, 2, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(cost.detail, k, 3);
    }
    grid->setColumnStretch(3, 1);
    card->addLayout(grid);
    // Two smaller captions under the grid, one for the bridges line and one for the database line.
    bridges_ = caption(form, TextStyle::caption2, Tint::tertiary);
    databaseLine_ = caption(form, TextStyle::caption2, Tint::tertiary);
    card->addWidget(bridges_);
    card->addWidget(databaseLine_);

    // Collector
    card = section();
    row = new QHBoxLayout;
    row->setSpacing(8);
    dot_ = new StatusDot(8, form);
    collectorStatus_ = plainLabel(form);
    collectorPid_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, form);
    collectorPid_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    lastWrite_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, form);
    row->addWidget(dot_);
    row->addWidget(collectorStatus_);
    row->addWidget(collectorPid_);
    row->addStretch(1);
    // The stretch before the last-write time pushes it to the card's right edge.
    row->addWidget(lastWrite_);
    card->addLayout(row);
    row = new QHBoxLayout;
    row->setSpacing(8);
    install_ = new QPushButton(form);
    remove_ = new QPushButton(form);
    openLog_ = new QPushButton(form);
    openDataFolder_ = new QPushButton(form);
    row->addWidget(install_);
    row->addWidget(remove_);
    row->addStretch(1);
    row->addWidget(openLog_);
    row->addWidget(openDataFolder_);
    card->addLayout(row);
    collectorCaption_ = caption(form);
    card->addWidget(collectorCaption_);

    // Data
    card = section();
    databaseLabel_ = rowLabel(form);
    row = labelledRow(card, databaseLabel_);
    databasePath_ = plainLabel(form);
    databasePath_->setFont(Typography::font(TextStyle::caption));
    // The path can be selected by mouse and wraps when it is long.
    databasePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    databasePath_->setWordWrap(true);
    row->addWidget(databasePath_, 1);
    sizeLabel_ = rowLabel(form);
    row = labelledRow(card, sizeLabel_);
    size_ = plainLabel(form);
    size_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::body)));
    row->addWidget(size_, 1);
    retentionLabel_ = rowLabel(form);
    row = labelledRow(card, retentionLabel_);
    retention_ = plainLabel(form);
    retention_->setWordWrap(true);
    row->addWidget(retention_, 1);
    // Hidden until the presenter reports a history failure; render toggles it.
    historyFailure_ = new TintedLabel(QString(), TextStyle::caption, Tint::red, form);
    historyFailure_->setObjectName(QStringLiteral("historyFailure"));
    historyFailure_->setWordWrap(true);
    historyFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    historyFailure_->hide();
    card->addWidget(historyFailure_);
    // renderTables refills this grid. Column 2 stretches, so the names and counts stay packed to
    // the left.
    tables_ = new QWidget(form);
    tablesGrid_ = new QGridLayout(tables_);
    tablesGrid_->setContentsMargins(0, 4, 0, 4);
    tablesGrid_->setHorizontalSpacing(24);
    tablesGrid_->setVerticalSpacing(4);
    tablesGrid_->setColumnStretch(2, 1);
    card->addWidget(tables_);

    // Measurement and permissions
    card = section();
    card->setSpacing(4);
    // Five captions. render fills them by index from page_.measurement, so that list must hold at
    // least five entries.
    for (int k = 0; k < 5; ++k) {
        measurement_.push_back(caption(form));
        card->addWidget(measurement_.back());
    }

    // About
    card = section();
    versionLabel_ = rowLabel(form);
    row = labelledRow(card, versionLabel_);
    version_ = plainLabel(form);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(version_, 1);
    buildLabel_ = rowLabel(form);
    row = labelledRow(card, buildLabel_);
    build_ = plainLabel(form);
    row->addWidget(build_, 1);
    reload_ = new QPushButton(form);
    card->addWidget(reload_, 0, Qt::AlignLeft);

    column->addStretch(1);
    // Set only after the content's layouts are built, as QScrollArea expects.
    scroll->setWidget(content);

    connect(languagePicker_, &SegmentedPicker::chosen, this, &SettingsView::chooseLanguage);
    connect(metricPicker_, &SegmentedPicker::chosen, this, &SettingsView::chooseMetric);
    // Update checking is optional; without the service the button does nothing.
    connect(checkUpdates_, &QPushButton::clicked, this, [this] {
        if (services_.checkForUpdates) services_.checkForUpdates();
    });
    connect(enableNotifications_, &QPushButton::clicked, this, [this] { model_.settings().requestNotifications(); });
    connect(telemetry_, &QCheckBox::toggled, this, [this](bool on) { model_.settings().setTelemetryEnabled(on); });
    connect(crashReports_, &QCheckBox::toggled, this, &SettingsView::setCrashReports);
    connect(install_, &QPushButton::clicked, this, [this] { runCollectorOperation(true); });
    connect(remove_, &QPushButton::clicked, this, [this] { runCollectorOperation(false); });
    // Both folder buttons do nothing when no desktop service was given.
    connect(openLog_, &QPushButton::clicked, this, [this] {
        if (services_.desktop) services_.desktop->revealFile(services_.logFile);
    });
    connect(openDataFolder_, &QPushButton::clicked, this, [this] {
        if (services_.desktop) services_.desktop->openFolder(services_.dataFolder);
    });
    connect(reload_, &QPushButton::clicked, this, [this] { model_.history().refreshHistory(); });

    // Each of these model changes redraws the whole page from the current state, so a burst of
    // signals only repeats the same work.
    for (auto changed : {&SettingsState::languageChanged, &SettingsState::notificationsAuthorizedChanged,
                         &SettingsState::telemetryEnabledChanged, &SettingsState::crashReportsEnabledChanged,
                         &SettingsState::menuBarMetricChanged}) {
        connect(&model_.settings(), changed, this, &SettingsView::render);
    }
    for (auto changed : {&LiveState::sampleMsChanged, &LiveState::sampleCPUMsChanged}) {
        connect(&model_.live(), changed, this, &SettingsView::render);
    }
    for (auto changed :
         {&HistoryState::selfUsageChanged, &HistoryState::agentStatusChanged, &HistoryState::dbSizeChanged,
          &HistoryState::dbStatsChanged, &HistoryState::historyErrorChanged}) {
        connect(&model_.history(), changed, this, &SettingsView::render);
    }
    // The first render fills every label, since all of them were built empty.
    render();
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asks the history state to refresh each time the page comes into view; its change signals
    // then re-render the page.
    model_.history().refreshHistory();
}

SettingsInput SettingsView::input() const {
    SettingsInput in;
    in.language = model_.settings().language();
    in.notificationsAuthorized = model_.settings().notificationsAuthorized();
    in.telemetryEnabled = model_.settings().telemetryEnabled();
    in.crashReportsEnabled = model_.settings().crashReportsEnabled();
    in.telemetryService = model_.settings().telemetryService();
    in.updateFeed = services_.updateFeed;
    in.storedMetric = model_.settings().menuBarMetric();
    in.bundleVersion = services_.bundleVersion;
    in.busy = busy_;
    // Self cost and collector status stay at their defaults until history has them.
    if (const auto& usage = model_.history().selfUsage()) {
        in.selfUsage = SelfCostInput{usage->appCPU, usage->agentCPU, usage->appFootprint, usage->agentFootprint,
                                     usage->stats};
    }
    in.sampleMs = model_.live().sampleMs();
    in.sampleCPUMs = model_.live().sampleCPUMs();
    if (const auto& status = model_.history().agentStatus()) {
        in.agentStatus = CollectorInput{status->running, status->pid, status->lastFlush, status->lastStop};
    }
    in.dbSize = model_.history().dbSize();
    in.dbStats = model_.history().dbStats();
    in.databasePath = services_.databasePath;
    in.historyFailure = model_.history().historyOpenFailure();
    // Without a clock, `now` is 0.
    in.now = services_.now ? services_.now() : 0;
    return in;
}

void SettingsView::render() {
    // The presenter rebuilds the whole page on each call. It is kept in page_ for renderTables.
    page_ = SettingsPresenter::present(input());
    // Headers are paired by position. If either list is longer, its extra entries are left as they
    // are.
    for (size_t k = 0; k < headers_.size() && k < page_.headers.size(); ++k) setIfChanged(headers_[k], page_.headers[k]);

    setIfChanged(languageLabel_, page_.language.label);
    std::vector<QString> labels;
    std::optional<int> selected;
    // The selection is the position of the flagged choice among the labels. Choices A, B*, C give
    // labels A, B, C and selection 1. With no choice flagged, no segment is checked.
    for (const SettingsChoice& choice : page_.language.choices) {
        if (choice.selected) selected = static_cast<int>(labels.size());
        labels.push_back(q(choice.label));
    }
    languagePicker_->setChoices(labels, selected);
    setIfChanged(languageCaption_, page_.language.caption);

    setIfChanged(versionLine_, page_.updates.versionLine);
    setIfChanged(updatesCaption_, page_.updates.caption);
    checkUpdates_->setText(q(page_.updates.button));

    setIfChanged(notificationsLabel_, page_.permissions.notificationsLabel);
    setIfChanged(notificationsStatus_, page_.permissions.notificationsStatus);
    enableNotifications_->setText(q(page_.permissions.enable));
    enableNotifications_->setVisible(page_.permissions.showsEnable);
    setIfChanged(permissionsCaption_, page_.permissions.caption);

    {
        // Blocked so that setting the boxes from the model does not emit toggled and write the
        // same values back to the settings.
        const QSignalBlocker telemetryBlocker(telemetry_);
        const QSignalBlocker crashBlocker(crashReports_);
        telemetry_->setText(q(page_.privacy.telemetryLabel));
        telemetry_->setChecked(page_.privacy.telemetryOn);
        crashReports_->setText(q(page_.privacy.crashReportsLabel));
        crashReports_->setChecked(page_.privacy.crashReportsOn);
        telemetry_->setEnabled(page_.privacy.enabled);
        crashReports_->setEnabled(page_.privacy.enabled);
    }
    setIfChanged(privacyCaption_, page_.privacy.caption);

    setIfChanged(metricLabel_, page_.menuBar.label);
    // The vectors are reused for the metric picker. The reset matters: without it, the language
    // selection would carry over when no metric is flagged.
    labels.clear();
    selected.reset();
    for (const SettingsChoice& choice : page_.menuBar.choices) {
        if (choice.selected) selected = static_cast<int>(labels.size());
        labels.push_back(q(choice.label));
    }
    metricPicker_->setChoices(labels, selected);
    setIfChanged(menuBarCaption_, page_.menuBar.caption);

    // Exactly two cost rows, as built; page_.selfCost.rows must hold at least two.
    for (size_t k = 0; k < 2; ++k) {
        const SelfCostRow& cost = page_.selfCost.rows[k];
        setIfChanged(costRows_[k].label, cost.label);
        setIfChanged(costRows_[k].cpu, cost.cpu);
        setIfChanged(costRows_[k].memory, cost.memory);
        setIfChanged(costRows_[k].detail, cost.detail);
        costRows_[k].detail->setToolTip(q(cost.help));
    }
    setIfChanged(bridges_, page_.selfCost.bridges);
    setIfChanged(databaseLine_, page_.selfCost.database);

    const CollectorSection& collector = page_.collector;
    dot_->setTint(collector.dot);
    setIfChanged(collectorStatus_, collector.status);
    // When absent, the label is hidden and also cleared, so stale text does not linger.
    collectorPid_->setVisible(collector.pid.has_value());
    setIfChanged(collectorPid_, collector.pid.value_or(std::string()));
    lastWrite_->setVisible(collector.lastWrite.has_value());
    setIfChanged(lastWrite_, collector.lastWrite.value_or(std::string()));
    // The icon tint follows the current palette's button text colour.
    const QColor iconColor = palette().color(QPalette::ButtonText);
    const std::pair<QPushButton*, const SettingsButton*> buttons[] = {{install_, &collector.install},
                                                                      {remove_, &collector.remove},
                                                                      {openLog_, &collector.openLog},
                                                                      {openDataFolder_, &collector.openDataFolder}};
    for (const auto& [button, look] : buttons) {
        button->setText(q(look->text));
        button->setEnabled(look->enabled);
        // An icon is set only once, on the first render that names a symbol. Later symbol or
        // palette changes keep that first icon.
        if (!look->symbol.empty() && button->icon().isNull()) {
            button->setIcon(SymbolIcons::icon(q(look->symbol), iconColor));
        }
    }
    setIfChanged(collectorCaption_, collector.caption);

    setIfChanged(databaseLabel_, page_.data.databaseLabel);
    setIfChanged(databasePath_, page_.data.databasePath);
    setIfChanged(sizeLabel_, page_.data.sizeLabel);
    setIfChanged(size_, page_.data.size);
    setIfChanged(retentionLabel_, page_.data.retentionLabel);
    setIfChanged(retention_, page_.data.retention);
    historyFailure_->setVisible(page_.data.failure.has_value());
    setIfChanged(historyFailure_, page_.data.failure.value_or(std::string()));
    renderTables();

    for (size_t k = 0; k < measurement_.size(); ++k) setIfChanged(measurement_[k], page_.measurement[k]);

    setIfChanged(versionLabel_, page_.about.versionLabel);
    setIfChanged(version_, page_.about.version);
    setIfChanged(buildLabel_, page_.about.buildLabel);
    setIfChanged(build_, page_.about.build);
    reload_->setText(q(page_.about.reload));
}

void SettingsView::renderTables() {
    // Visibility follows every render, but the grid is rebuilt only when the table list differs
    // from the one shown. An unchanged list on a live sample costs only a comparison.
    tables_->setVisible(!page_.data.tables.empty());
    if (page_.data.tables == shownTables_) return;
    shownTables_ = page_.data.tables;
    // Each item taken out is deleted together with its widget, which empties the grid before the
    // refill.
    while (QLayoutItem* item = tablesGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont figures = Typography::monospacedDigits(Typography::font(TextStyle::caption));
    int line = 0;
    // One line per table, in the presenter's order: the name in column 0 and its row count
    // right-aligned in column 1.
    for (const auto& [name, rows] : shownTables_) {
        auto* nameLabel = new TintedLabel(q(name), TextStyle::caption, Tint::secondary, tables_);
        auto* count = plainLabel(tables_);
        count->setText(q(rows));
        count->setFont(figures);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tablesGrid_->addWidget(nameLabel, line, 0);
        tablesGrid_->addWidget(count, line, 1);
        ++line;
    }
}

void SettingsView::chooseLanguage(int index) {
    // Segment k stands for allCases[k]; an index outside the list is ignored.
    if (index < 0 || index >= static_cast<int>(app_language::allCases.size())) return;
    const AppLanguage choice = app_language::allCases[static_cast<size_t>(index)];
    model_.settings().chooseLanguage(choice);
    // Rendered at once, so the picker reflects the choice whether or not the settings emit a
    // change.
    render();
}

void SettingsView::chooseMetric(int index) {
    if (index < 0 || index >= static_cast<int>(menu_bar_metric::allCases.size())) return;
    const MenuBarMetric metric = menu_bar_metric::allCases[static_cast<size_t>(index)];
    // The setting takes the metric's raw string value.
    model_.settings().setMenuBarMetric(std::string(menu_bar_metric::rawValue(metric)));
    render();
}

void SettingsView::setCrashReports(bool enabled) { model_.settings().setCrashReportsEnabled(enabled); }

void SettingsView::runCollectorOperation(bool install) {
    // Only one collector operation runs at a time; a click while busy_ is set is ignored.
    if (busy_) return;
    busy_ = true;
    // Rendered now, so the presenter can show the busy state before the operation starts.
    render();
    // The completion may arrive after the page is gone; the guarded pointer turns it into a no-op
    // then.
    QPointer<SettingsView> self(this);
    auto finished = [self] {
        if (!self) return;
        // Cleared before rendering, so the presenter sees that the operation has ended.
        self->busy_ = false;
        self->render();
    };
    // Install runs installAgent and removal runs uninstallAgent; both get the same completion.
    if (install) {
        model_.actions().installAgent(finished);
    } else {
        model_.actions().uninstallAgent(finished);
    }
}

}  // namespace quarn
