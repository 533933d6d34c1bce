#include "ui/item_viewer.h"

#include "ui/main_window.h"

namespace vornik::ui {

TForm4::TForm4(Forms& forms)
    : Form(forms.Form1, QStringLiteral("Form4"), QStringLiteral("Listaelem megtekintése"), QSize(550, 127), Placement::OwnerFormCenter),
      forms_(forms) {}

}  // namespace vornik::ui
