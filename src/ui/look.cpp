/*
 * Sets up the application-wide look: a proxy of the platform style that takes the icons off dialog
 * button box buttons, and an 11-pixel form font whose family is registered from fixed font file
 * paths when the font database lacks it.
 */
#include "ui/look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QProxyStyle>

namespace vornik::ui {

namespace {

// Every path that exists is registered, so the regular and the bold face are both added from
// whichever directory holds them.
constexpr const char* kTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/fonts/truetype/wine/tahoma.ttf",
    "/usr/share/fonts/truetype/wine/tahomabd.ttf",
};

// The platform's look, but message box buttons show their text alone, as the program's other buttons do.
class PlainButtonsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QFont FormFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

void InstallFormFont() {
    // The style and the font files are set up once per process; every call sets the application
    // font again.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QApplication::setStyle(new PlainButtonsStyle);
        if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
            for (const char* path : kTahomaFiles) {
                if (QFile::exists(QString::fromLatin1(path))) QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            }
        }
    }
    QApplication::setFont(FormFont());
}

}  // namespace vornik::ui
