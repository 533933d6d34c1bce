#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>

// Building a window's controls: each has its name as object name and its place in client-area pixels.
namespace vornik::ui {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Chains the focus through `controls` in the order given.
inline void SetTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous != nullptr) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace vornik::ui
