// The least a Qt Widgets program does before it waits for its user: a window with one empty combo box,
// shown, and the event loop reached. The start-up benchmark runs it beside the real program's start.
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "startup_idle.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QComboBox(&window));
    window.show();
    vornik::bench::EndWhenIdle();
    return QApplication::exec();
}
