#pragma once

#include "ui/form.h"
#include "ui/forms.h"

namespace vornik::ui {

// The info window: what the program is for.
class TForm8 : public Form {
    Q_OBJECT
public:
    explicit TForm8(Forms& forms);

private:
    Forms& forms_;
};

}  // namespace vornik::ui
