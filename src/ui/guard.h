#pragma once

#include <functional>

class QWidget;

namespace vornik::ui {

// Runs an event handler; a failing file step ends it there and is shown in the error box. True when the
// handler ran to its end.
bool Guarded(QWidget* parent, const std::function<void()>& handler);

}  // namespace vornik::ui
