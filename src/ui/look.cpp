#include "ui/look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

namespace vornik::ui {

namespace {

constexpr const char* kTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/fonts/truetype/wine/tahoma.ttf",
    "/usr/share/fonts/truetype/wine/tahomabd.ttf",
};

}  // namespace

QFont FormFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

void InstallFormFont() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
            for (const char* path : kTahomaFiles) {
                if (QFile::exists(QString::fromLatin1(path))) QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            }
        }
    }
    QApplication::setFont(FormFont());
}

}  // namespace vornik::ui
