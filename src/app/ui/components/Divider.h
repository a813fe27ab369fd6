// The thin sunken horizontal line that separates a page's header from its body.
#pragma once

#include <QFrame>

namespace quarn {

class Divider : public QFrame {
public:
    explicit Divider(QWidget* parent = nullptr);
};

}  // namespace quarn
