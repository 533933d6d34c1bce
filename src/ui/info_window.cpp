#include "ui/info_window.h"

#include "ui/main_window.h"

namespace vornik::ui {

TForm8::TForm8(Forms& forms)
    : Form(forms.Form1, QStringLiteral("Form8"), QStringLiteral("Info"), QSize(359, 213), Placement::OwnerFormCenter),
      forms_(forms) {}

}  // namespace vornik::ui
