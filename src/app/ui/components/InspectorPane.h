// The inspector at the trailing side of a page's splitter: the details of
// the selected row, or a placeholder when no row is selected or its row
// left the list. It opens and closes with the page's selection (the rules
// of InspectorPaneState), can be closed by hand (a close button, or by
// dragging the splitter shut where the pane may collapse) and reopens from
// a click on the row that is still selected. Its width stays between a
// minimum and a maximum and starts at the ideal.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "app/present/common/InspectorPaneState.h"

class QSplitter;
class QStackedWidget;
class QToolButton;

namespace quarn {

class TintedLabel;

class InspectorPane final : public QWidget {
    Q_OBJECT

public:
    // The widths of an inspector column, pixels.
    static constexpr int minimumWidth = 320;
    static constexpr int idealWidth = 380;
    static constexpr int maximumWidth = 520;

    struct Widths {
        int minimum = minimumWidth;
        int ideal = idealWidth;
        int maximum = maximumWidth;
    };
    struct Options {
        Widths widths = {};
        bool closeButton = false;  // a close button above the details
        bool collapsible = false;  // dragging the splitter shut closes the pane
    };

    // Adds itself to `splitter`, after the page's main widget, closed.
    // `selection`: the selection the page is shown with; it leaves the pane closed.
    InspectorPane(QSplitter& splitter, std::optional<std::string> selection, Options options);

    bool isOpen() const { return state_.isOpen(); }
    const Widths& widths() const { return options_.widths; }

    // The page's selection changed; a write of the same value changes nothing.
    void selectionChanged(const std::optional<std::string>& id);
    // A click on the row `id`: a pane closed by hand opens when it is the selection.
    void rowClicked(const std::string& id);
    // Opens the pane whatever the selection.
    void open();
    // Closes it, as its close button does.
    void close();

    void setPlaceholderText(const QString& text);
    TintedLabel* placeholder() const { return placeholder_; }
    QToolButton* closeButton() const { return close_; }
    // The details shown; null while the placeholder is.
    QWidget* detail() const { return detail_; }
    // Shows `detail` in place of the details shown before (deleted later);
    // null shows the placeholder.
    void setDetail(QWidget* detail);

signals:
    void openChanged(bool open);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply(bool changed);
    void size();

    QSplitter& splitter_;
    Options options_;
    InspectorPaneState state_;
    bool sized_ = false;  // the pane got its ideal width once
    QStackedWidget* stack_ = nullptr;
    TintedLabel* placeholder_ = nullptr;
    QToolButton* close_ = nullptr;
    QPointer<QWidget> detail_;
};

}  // namespace quarn
