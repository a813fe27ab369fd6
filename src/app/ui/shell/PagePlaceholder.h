// What a tab shows until its page exists: an empty hint with the tab's title.
#pragma once

#include "app/present/shell/Tab.h"

class QWidget;

namespace quarn {

class AppModel;

QWidget* makePagePlaceholder(Tab tab, AppModel& model, QWidget* parent);

}  // namespace quarn
