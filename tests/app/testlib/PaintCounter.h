// Counts the paint and layout passes that a widget and everything inside it
// receive, to show that a refresh which changes nothing shown costs no
// drawing. Widgets made after the counter are not watched.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quarn::test {

class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& root) {
        watch(&root);
        for (QWidget* child : root.findChildren<QWidget*>()) watch(child);
    }

    // Paint events of `widget` and of the watched widgets inside it.
    int paints(const QWidget& widget) const { return sum(widget, &Entry::paints); }
    // Layout requests of `widget` and of the watched widgets inside it.
    int layouts(const QWidget& widget) const { return sum(widget, &Entry::layouts); }

    // Lets the posted repaints and layout passes run, also those that a
    // paint posts again (a label taking its tint on its first paint).
    static void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto found = index_.constFind(watched);
        if (found == index_.constEnd()) return false;
        Entry& entry = entries_[*found];
        if (event->type() == QEvent::Paint) ++entry.paints;
        if (event->type() == QEvent::LayoutRequest) ++entry.layouts;
        return false;
    }

private:
    struct Entry {
        QPointer<QWidget> widget;  // null once deleted; its counts no longer add up anywhere
        int paints = 0;
        int layouts = 0;
    };

    void watch(QWidget* widget) {
        index_.insert(widget, entries_.size());
        entries_.push_back({widget});
        widget->installEventFilter(this);
    }

    int sum(const QWidget& widget, int Entry::*count) const {
        int total = 0;
        for (const Entry& entry : entries_) {
            if (entry.widget && (entry.widget == &widget || widget.isAncestorOf(entry.widget))) total += entry.*count;
        }
        return total;
    }

    QHash<const QObject*, std::size_t> index_;
    std::vector<Entry> entries_;
};

}  // namespace quarn::test
