// One memory-pressure incident: a severity bar, when it started, how long
// it lasted, the swap and memory peaks and the three biggest processes.
#pragma once

#include "app/present/timeline/TimelinePresenter.h"
#include "app/ui/components/Card.h"

namespace quarn {

class IncidentCard : public Card {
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
