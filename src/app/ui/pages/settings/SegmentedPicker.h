// A row of joined, checkable segments of which at most one is selected.
// Selecting a segment by hand emits `chosen`; setting the state from the
// presenter does not.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace quarn {

class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    // Labels in order and the selected one (none selects no segment).
    void setChoices(const std::vector<QString>& labels, std::optional<int> selected);
    int count() const { return static_cast<int>(buttons_.size()); }
    QToolButton* segment(int index) const;
    std::optional<int> selected() const;

Q_SIGNALS:
    void chosen(int index);

private:
    void joinSegments(size_t shown);

    QHBoxLayout* layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    std::vector<QToolButton*> buttons_;
};

}  // namespace quarn
