#include "ui/phonebook_window.h"

#include "ui/main_window.h"

namespace vornik::ui {

TForm6::TForm6(Forms& forms)
    : Form(forms.Form1, QStringLiteral("Form6"), QStringLiteral("Névjegyzék"), QSize(350, 213), Placement::OwnerFormCenter),
      forms_(forms) {}

}  // namespace vornik::ui
