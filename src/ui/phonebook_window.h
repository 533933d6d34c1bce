#pragma once

#include "ui/form.h"
#include "ui/forms.h"

namespace vornik::ui {

// The phonebook window: adds and deletes contacts.
class TForm6 : public Form {
    Q_OBJECT
public:
    explicit TForm6(Forms& forms);

private:
    Forms& forms_;
};

}  // namespace vornik::ui
