/*
 * Builds a fixed-width, window-modal editor for one process's note, with NoteSheetState deciding
 * what the editor holds, when Save is enabled and whether a save closes the sheet. Every edit is
 * passed to the state. The stored note arrives later from the model's actions and replaces the
 * editor text only when one exists. Save hands the text to the model, and on the answer the sheet
 * either accepts or shows the failure under the editor.
 */
#include "app/ui/pages/process/NoteSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/ModelActions.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"

namespace quarn {

NoteSheet::NoteSheet(AppModel& model, EnrichedProcess process, QWidget* parent)
    : QDialog(parent), model_(model), process_(std::move(process)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setObjectName("noteSheet");
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    // The title names the process: drawn as typed, never as markup.
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("noteTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(q(NoteSheetState::title(process_)));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto* hint = new QLabel;
    hint->setTextFormat(Qt::PlainText);
    hint->setText(q(NoteSheetState::hint()));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint->setFont(caption);
    layout->addWidget(hint);

    editor_ = new QPlainTextEdit;
    editor_->setMinimumHeight(120);
    editor_->setObjectName("noteEditor");
    editor_->setStyleSheet("QPlainTextEdit#noteEditor { border: 1px solid palette(mid); border-radius: 6px; }");
    // Every text change reaches the state, including the one that setPlainText makes in
    // noteLoaded, so canSave always judges the editor's current text.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { state_.edit(editor_->toPlainText().toStdString()); });
    layout->addWidget(editor_);

    failure_ = new TintedLabel(QString(), TextStyle::caption, Tint::red);
    failure_->setObjectName("noteFailure");
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    failure_->hide();
    layout->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(q(NoteSheetState::cancelText()));
    save_ = new QPushButton(q(NoteSheetState::saveText()));
    save_->setDefault(true);
    // The state is asked again in noteLoaded once the stored note has arrived.
    save_->setEnabled(state_.canSave());
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &NoteSheet::save);

    // The answer is dropped when the sheet is closed first.
    model_.actions().loadNote(process_, this, [this](std::optional<std::string> note) { noteLoaded(note); });
}

void NoteSheet::noteLoaded(const std::optional<std::string>& note) {
    state_.noteLoaded(note);
    // With no stored note, the editor is left as it is.
    if (note) editor_->setPlainText(q(state_.text()));
    save_->setEnabled(state_.canSave());
}

void NoteSheet::save() {
    if (!state_.canSave()) return;
    // The save answer may come after the sheet has closed and deleted itself; the QPointer is null
    // then, and the answer is dropped.
    QPointer<NoteSheet> self(this);
    model_.actions().saveNote(process_, state_.text(), [self](const std::optional<std::string>& failure) {
        if (self) self->saveEnded(failure);
    });
}

void NoteSheet::saveEnded(const std::optional<std::string>& failure) {
    if (state_.saveEnded(failure)) {
        accept();
        return;
    }
    // The reason comes from the state, or an empty text if it keeps none. Nothing in this class
    // hides the label again once it is shown.
    failure_->setText(q(state_.failure().value_or("")));
    failure_->show();
}

}  // namespace quarn
