/*
 * Builds the process detail sheet, a fixed 660 × 740 window-modal dialog, from texts that
 * ProcessDetailPresenter derives from the process copy, the facts loaded for its pid and a context
 * of clock, user id and date format. render tears down all the content and rebuilds it; it runs at
 * construction, when the facts arrive and when the language changes. renderRelationships rebuilds
 * only the relationships card, and it also follows the live process table. The header's buttons
 * copy a text summary, open a note sheet and close the dialog.
 */
#include "app/ui/pages/process/ProcessDetailView.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/Card.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/ScrollColumn.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/process/FlowLayout.h"
#include "app/ui/pages/process/NoteSheet.h"

namespace quarn {

namespace {

// The command line: monospaced caption text, selectable, wrapping between
// words and, for an argument wider than the sheet, anywhere inside it; as
// high as its lines up to maxLines, then scrolling. The presenter has
// bounded the text already.
class CommandLineText final : public QTextEdit {
public:
    static constexpr int maxLines = 14;

    explicit CommandLineText(const QString& text, QWidget* parent = nullptr) : QTextEdit(parent) {
        setObjectName("commandLine");
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed-width family is used at the caption's point size, so the command line
        // is as large as the captions around it.
        mono.setPointSizeF(Typography::font(TextStyle::caption).pointSizeF());
        setFont(mono);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        // With no document margin and no frame, the document's height can become the widget's
        // height directly in fitHeight.
        document()->setDocumentMargin(0);
        // No undo history: the text is set once and never edited.
        document()->setUndoRedoEnabled(false);
        setPlainText(text);
        // Each relayout reports the document height, including the rewrap once the real width is
        // known, and the box's height follows it.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF& size) { fitHeight(size.height()); });
        // The box is one line high until the first layout reports the real height.
        setFixedHeight(fontMetrics().lineSpacing());
    }

private:
    void fitHeight(qreal contentHeight) {
        // For example, with a line spacing of 15 px the cap is 210 px: a 44.2 px document gets 45
        // px, while a 230 px one gets 210 px and scrolls.
        const int most = fontMetrics().lineSpacing() * maxLines;
        setFixedHeight(std::min(static_cast<int>(std::ceil(contentHeight)), most));
    }
};

// A titled card: secondary colour at 6 % behind, radius 10.
class SectionCard final : public Card {
public:
    SectionCard(const std::string& title, QWidget* parent = nullptr) : Card(Card::quiet(), parent) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(12, 12, 12, 12);
        column_->setSpacing(8);
        auto* heading = new TintedLabel(q(title), TextStyle::subheadline, Tint::secondary, this);
        heading->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
        column_->addWidget(heading);
    }
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_ = nullptr;
};

TintedLabel* caption(const std::string& text, Tint tint = Tint::secondary, TextStyle style = TextStyle::caption) {
    auto* label = new TintedLabel(q(text), style, tint);
    label->setWordWrap(true);
    return label;
}

// Label of fixed width 110 and a selectable value of up to three lines.
QWidget* keyValue(const DetailRow& row) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* label = new TintedLabel(q(row.label), TextStyle::caption, Tint::secondary);
    label->setFixedWidth(110);
    label->setWordWrap(true);
    auto* value = new TintedLabel(q(row.value), TextStyle::caption, Tint::primary);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A value is capped at three lines plus 2 px, so a long one is clipped at the bottom rather
    // than growing the row.
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * 3 + 2);
    // A new size policy drops the height-for-width that word wrapping set;
    // without it the row takes the label's narrow size hint (two lines for
    // a short date) and draws the text half a line low. A style sheet above
    // the sheet (the roster's inspector) happened to restore it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    value->setSizePolicy(policy);
    line->addWidget(label, 0, Qt::AlignTop);
    line->addWidget(value, 1, Qt::AlignTop);
    return widget;
}

// Called with a label, the row is the parent line. Called without one, it is a child line, which
// shows memory on the right instead.
QWidget* relatedRow(const RelatedProcess& related, const std::optional<std::string>& label) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (label) line->addWidget(new TintedLabel(q(*label), TextStyle::caption, Tint::secondary));
    line->addWidget(new TintedLabel(q(related.name), TextStyle::caption, Tint::primary));
    auto* pid = new TintedLabel(q(related.pidText), TextStyle::caption2, Tint::tertiary);
    pid->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
    line->addWidget(pid);
    line->addStretch(1);
    if (!label) {
        auto* memory = new TintedLabel(q(related.memoryText), TextStyle::caption2, Tint::secondary);
        memory->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
        line->addWidget(memory);
    }
    return widget;
}

}  // namespace

ProcessDetailView::ProcessDetailView(AppModel& model, EnrichedProcess process, ProcessViewServices services,
                                     QWidget* parent)
    : QDialog(parent), model_(model), process_(std::move(process)), services_(std::move(services)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setObjectName("processDetail");
    setFixedSize(660, 740);
    build();
    // Only the relationships card follows the live table; everything else is redrawn on a language
    // change or when the facts load.
    connect(&model_.live(), &LiveState::processesByPidChanged, this, &ProcessDetailView::renderRelationships);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &ProcessDetailView::render);
    load();
}

ProcessDetailContext ProcessDetailView::context() const {
    ProcessDetailContext context;
    // Without a clock service, the context's time is 0.
    context.now = services_.now ? services_.now() : 0;
    context.ownUID = services_.ownUID;
    context.dateAndTime = services_.dateAndTime;
    return context;
}

NoteSheet* ProcessDetailView::noteSheet() const { return noteSheet_; }

std::string ProcessDetailView::summary() const { return ProcessDetailPresenter::summary(process_, loaded_, context()); }

void ProcessDetailView::load() {
    // Without a facts service, loaded_ is never filled, and every render uses the presenter's
    // texts for no facts.
    if (!services_.facts) return;
    // Each load takes a new request number; an answer whose number is no longer current is
    // ignored, so only the newest load sets loaded_.
    const uint64_t request = requests_.begin();
    services_.facts->load(process_.sample.pid(), this, [this, request](ProcessFacts facts) {
        if (!requests_.isCurrent(request)) return;
        loaded_ = std::move(facts);
        render();
    });
}

void ProcessDetailView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content_ = new QWidget;
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    layout->addWidget(content_);
    render();
}

void ProcessDetailView::render() {
    const auto texts = ProcessDetailPresenter::texts(process_, loaded_, context());
    // content_'s layout is the QVBoxLayout made in build, so the cast holds.
    auto* outer = static_cast<QVBoxLayout*>(content_->layout());
    while (QLayoutItem* item = outer->takeAt(0)) {
        // The old widgets go through deleteLater, so they still exist until control returns to the
        // event loop.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // relationships_ pointed into the content just torn down; it is cleared so renderRelationships
    // does nothing until the new card below sets it again.
    relationships_ = nullptr;

    // Header
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 11, 16, 11);
    headerRow->setSpacing(10);
    auto* icon = new QLabel;
    // The icon is as tall as a title3 line, and it is drawn at the device pixel ratio so it stays
    // sharp on dense screens.
    const int iconSize = QFontMetrics(Typography::font(TextStyle::title3)).height();
    icon->setPixmap(SymbolIcons::pixmap(q(texts.symbol), iconSize, Palette::color(Tint::teal, palette()),
                                        devicePixelRatioF()));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TintedLabel(q(texts.name), TextStyle::headline, Tint::primary));
    titles->addWidget(new TintedLabel(q(texts.subtitle), TextStyle::caption, Tint::secondary));
    headerRow->addLayout(titles, 1);
    auto* copy = new QPushButton(q(texts.copyText));
    copy->setObjectName("copySummary");
    connect(copy, &QPushButton::clicked, this, &ProcessDetailView::copySummary);
    headerRow->addWidget(copy);
    auto* note = new QToolButton;
    note->setObjectName("addNote");
    note->setAutoRaise(true);
    note->setIcon(SymbolIcons::icon("note.text", Palette::color(Tint::secondary, palette())));
    note->setToolTip(q(texts.noteHelp));
    connect(note, &QToolButton::clicked, this, &ProcessDetailView::openNote);
    headerRow->addWidget(note);
    auto* close = new QPushButton(q(texts.closeText));
    close->setObjectName("close");
    // Close is not an auto-default button, so pressing Enter in the sheet does not press it.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well
    headerRow->addWidget(close);
    outer->addWidget(header);

    outer->addWidget(new Divider);

    auto* scroll = new ScrollColumn(QMargins(18, 18, 18, 18), 16);
    scroll->setObjectName("detailScroll");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // sections_ is replaced on every render, along with the scroll area that owns it.
    sections_ = scroll->column();

    // Identity
    auto* identity = new SectionCard(texts.identityTitle);
    for (const auto& row : texts.identity) identity->column()->addWidget(keyValue(row));
    sections_->addWidget(identity);

    // Runtime
    auto* runtime = new SectionCard(texts.runtimeTitle);
    // The chips wrap onto more rows when the card is narrower than their total width.
    auto* chips = new FlowLayout(6);
    for (const auto& chip : texts.chips) chips->addWidget(new MetricChip(chip));
    runtime->column()->addLayout(chips);
    if (texts.pausedNote) runtime->column()->addWidget(caption(*texts.pausedNote, Tint::orange));
    sections_->addWidget(runtime);

    // Command line
    auto* command = new SectionCard(texts.commandTitle);
    if (texts.commandLine) {
        command->column()->addWidget(new CommandLineText(q(*texts.commandLine)));
        if (texts.commandCut) {
            auto* cut = caption(*texts.commandCut);
            cut->setObjectName("commandCut");
            command->column()->addWidget(cut);
        }
    } else {
        command->column()->addWidget(caption(texts.commandMissing));
    }
    command->column()->addWidget(keyValue(texts.workingDirectory));
    sections_->addWidget(command);

    // Relationships: its content follows the live model
    auto* related = new SectionCard(texts.relationshipsTitle);
    relationships_ = new QWidget;
    relationships_->setLayout(new QVBoxLayout);
    relationships_->layout()->setContentsMargins(0, 0, 0, 0);
    relationships_->layout()->setSpacing(4);
    related->column()->addWidget(relationships_);
    sections_->addWidget(related);
    // The card is filled here once, and later changes to the live table refill it through the same
    // method.
    renderRelationships();

    // Open files
    auto* files = new SectionCard(texts.filesTitle);
    if (texts.filesCount) {
        auto* count = caption(*texts.filesCount, Tint::secondary, TextStyle::caption2);
        count->setObjectName("filesCount");
        files->column()->addWidget(count);
        auto* list = new QVBoxLayout;
        list->setSpacing(2);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(Typography::font(TextStyle::caption2).pointSizeF());
        for (const auto& path : texts.files) {
            auto* label = new TintedLabel(Tint::primary);
            label->setFont(mono);
            label->setToolTip(plainToolTip(q(path)));
            // Eliding the middle at 580 px keeps both the start of a long path and its file name;
            // the tooltip holds the whole path.
            label->setText(label->fontMetrics().elidedText(q(path), Qt::ElideMiddle, 580));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            list->addWidget(label);
        }
        files->column()->addLayout(list);
    } else {
        files->column()->addWidget(caption(texts.filesMissing));
    }
    sections_->addWidget(files);

    // Evidence
    auto* evidence = new SectionCard(texts.evidenceTitle);
    if (texts.evidence.empty()) {
        evidence->column()->addWidget(caption(texts.evidenceMissing));
    } else {
        for (const auto& line : texts.evidence) evidence->column()->addWidget(caption(line));
    }
    sections_->addWidget(evidence);
    // The stretch keeps the cards at the top when together they are shorter than the scroll area.
    sections_->addStretch(1);
    outer->addWidget(scroll, 1);
}

void ProcessDetailView::renderRelationships() {
    if (!relationships_) return;
    // The live table is read here rather than the process copy, so parent and children show the
    // processes running now.
    const auto texts = ProcessDetailPresenter::relationships(process_, model_.live().processesByPid());
    auto* column = relationships_->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        // These rows are labels built in this file, and they are deleted at once rather than
        // later.
        delete item->widget();
        delete item;
    }
    if (texts.parent) {
        column->addWidget(relatedRow(*texts.parent, texts.parentLabel));
    } else {
        // When no parent is found, the parent label is shown with an em dash as its value.
        column->addWidget(keyValue({texts.parentLabel, "\u2014"}));
    }
    if (texts.childrenHeading) {
        auto* heading = new TintedLabel(q(*texts.childrenHeading), TextStyle::caption, Tint::primary);
        heading->setFont(Typography::font(TextStyle::caption, QFont::Medium));
        heading->setObjectName("childrenHeading");
        column->addWidget(heading);
        for (const auto& child : texts.children) column->addWidget(relatedRow(child, std::nullopt));
    }
    // The no-children note is checked on its own, apart from the children heading.
    if (texts.noChildren) column->addWidget(caption(*texts.noChildren));
}

void ProcessDetailView::copySummary() {
    // Copying needs a desktop service; without one, the button does nothing.
    if (services_.desktop) services_.desktop->copyText(summary());
}

void ProcessDetailView::openNote() {
    // While noteSheet_ is set, a further click on the note button only returns.
    if (noteSheet_) return;
    noteSheet_ = new NoteSheet(model_, process_, this);
    // open() shows the note sheet window-modal over this dialog and returns at once, unlike
    // exec().
    noteSheet_->open();
}

}  // namespace quarn
