// The empty state of a page: a large symbol, a title and a message, centred
// in all the space offered. Texts are shown as passed (callers look them up).
#pragma once

#include <QWidget>

namespace quarn {

class TintedLabel;

class EmptyHint : public QWidget {
    Q_OBJECT

public:
    EmptyHint(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    QString icon() const { return icon_; }
    // Shows other texts in place (a page whose state changed).
    void setTexts(const QString& title, const QString& message);

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawIcon();
    void holdMessageHeight();

    QString icon_;
    TintedLabel* symbol_ = nullptr;
    TintedLabel* title_ = nullptr;
    TintedLabel* message_ = nullptr;
};

}  // namespace quarn
