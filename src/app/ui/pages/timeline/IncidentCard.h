// One memory-pressure incident: a severity bar, when it started, how long
// it lasted, the swap and memory peaks and the three biggest processes.
#pragma once

#include <QWidget>

#include "app/present/timeline/TimelinePresenter.h"

namespace quarn {

class IncidentCard : public QWidget {
    Q_OBJECT

public:
    explicit IncidentCard(const IncidentCardContent& content, QWidget* parent = nullptr);

    const IncidentCardContent& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IncidentCardContent content_;
};

}  // namespace quarn
