// The verdict card's help: how memory adds up and what decides a shortage.
#pragma once

#include <QWidget>

namespace quarn {

class MemoryExplainer : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 380;

    explicit MemoryExplainer(QWidget* parent = nullptr);
};

}  // namespace quarn
