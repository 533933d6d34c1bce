#include "ui/groups_window.h"

#include "ui/main_window.h"

namespace vornik::ui {

TForm7::TForm7(Forms& forms)
    : Form(forms.Form1, QStringLiteral("Form7"), QStringLiteral("Csoportok karbantartása"), QSize(458, 275), Placement::OwnerFormCenter),
      forms_(forms) {}

}  // namespace vornik::ui
