// The two line kinds of the grouped startup list: an owner's header (symbol,
// name, counts, scopes) and one item (label and program, scope and PID,
// login state, KeepAlive).
#pragma once

#include <QWidget>

#include "app/present/startup/StartupPresenter.h"

namespace quarn {

class StartupGroupHeader : public QWidget {
    Q_OBJECT

public:
    explicit StartupGroupHeader(const StartupGroupHeaderText& text, QWidget* parent = nullptr);
};

class StartupItemRow : public QWidget {
    Q_OBJECT

public:
    StartupItemRow(const StartupRowText& text, QWidget* parent = nullptr);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace quarn
