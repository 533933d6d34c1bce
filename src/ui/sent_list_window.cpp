#include "ui/sent_list_window.h"

#include "ui/main_window.h"

namespace vornik::ui {

TForm3::TForm3(Forms& forms)
    : Form(forms.Form1, QStringLiteral("Form3"), QStringLiteral("Elküldött SMS-ek listája"), QSize(587, 341), Placement::DesktopCenter),
      forms_(forms) {}

}  // namespace vornik::ui
