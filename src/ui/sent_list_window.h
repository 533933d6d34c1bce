#pragma once

#include "ui/form.h"
#include "ui/forms.h"

namespace vornik::ui {

// The sent list: one day's sent log, with a date picker to choose the day.
class TForm3 : public Form {
    Q_OBJECT
public:
    explicit TForm3(Forms& forms);

private:
    Forms& forms_;
};

}  // namespace vornik::ui
