#pragma once

#include "ui/form.h"
#include "ui/forms.h"

namespace vornik::ui {

// The groups window: builds groups from the phonebook's contacts.
class TForm7 : public Form {
    Q_OBJECT
public:
    explicit TForm7(Forms& forms);

private:
    Forms& forms_;
};

}  // namespace vornik::ui
