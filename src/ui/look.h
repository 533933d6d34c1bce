#pragma once

#include <QFont>

class QWidget;

// The look every window shares: Tahoma at 8 points (11 pixels), the platform's colours.
namespace vornik::ui {

// Makes Tahoma available to the application when it is installed where fontconfig does not look (Debian's
// fonts-wine), and sets it as the application's font. Falls back quietly when it is nowhere.
void InstallFormFont();

// Tahoma, 11 pixels high (or the fallback family at that size).
QFont FormFont();

}  // namespace vornik::ui
