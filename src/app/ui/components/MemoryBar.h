// One capsule bar of the five parts of memory, each as wide as its share of
// the total. The caller sets the height; the bar takes the width offered.
#pragma once

#include <QWidget>
#include <vector>

#include "app/present/common/MemoryBarPresenter.h"
#include "app/ui/components/CachedBackground.h"

namespace quarn {

class MemoryBar : public QWidget {
    Q_OBJECT

public:
    explicit MemoryBar(QWidget* parent = nullptr);

    void setMachine(const MachineSample& machine);
    const std::vector<MemorySegment>& segments() const { return segments_; }
    // Segment rectangles at the current width, left to right (before clipping).
    std::vector<QRectF> segmentRects() const;
    // How often the outline was drawn anew.
    int outlineRenders() const { return outline_.renders(); }

    QSize sizeHint() const override { return {200, 7}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<int64_t> drawnEdges() const;

    std::vector<MemorySegment> segments_;
    int64_t memTotal_ = 0;
    std::vector<int64_t> drawn_;  // the edges of the last paint
    CachedBackground outline_;
};

}  // namespace quarn
