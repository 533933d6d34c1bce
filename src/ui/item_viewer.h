#pragma once

#include "ui/form.h"
#include "ui/forms.h"

namespace vornik::ui {

// The item viewer: one line of the sent list in full.
class TForm4 : public Form {
    Q_OBJECT
public:
    explicit TForm4(Forms& forms);

private:
    Forms& forms_;
};

}  // namespace vornik::ui
