// "Evidence" over one row per line, each a "·" mark and the line, selectable.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quarn {

class EvidenceList : public QWidget {
    Q_OBJECT

public:
    explicit EvidenceList(const std::vector<std::string>& lines = {}, QWidget* parent = nullptr);

    void setLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace quarn
