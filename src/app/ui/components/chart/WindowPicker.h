// The segmented window picker over a chart page ("1 day", "7 days", ...).
// It shows only what it is told: a click reports the chosen value and the
// segments stay on the current selection until the page sets a new one
// from the model, so the model alone decides what is selected.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QHBoxLayout;

namespace quarn {

class WindowPicker : public QWidget {
    Q_OBJECT

public:
    explicit WindowPicker(QWidget* parent = nullptr);

    // (label, value) per segment, in display order; labels as they stand.
    void setOptions(const std::vector<std::pair<std::string, int64_t>>& options);
    // Checks the segment of `value`; none when no segment has it. Emits nothing.
    void setSelected(int64_t value);
    int64_t selected() const { return selected_; }
    // The segment labels, for tests.
    QStringList labels() const;
    // Clicks the segment at `index` as a user would (for tests).
    void clickSegment(int index);

signals:
    void chosen(qint64 value);

private:
    void applySelection();

    QButtonGroup* group_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    std::vector<int64_t> values_;
    int64_t selected_ = 0;
};

}  // namespace quarn
