#pragma once

#include <QString>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

// Building a window's controls: each has its name as object name and its place in client-area pixels.
namespace vornik::ui {

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A label at its place, never narrower than its text: the platform's labels size themselves to what they say.
template <typename Label>
Label* PlaceLabel(Label* label, const char* name, int left, int top, int width, int height) {
    Place(label, name, left, top, width, height);
    const QSize text = label->sizeHint();
    label->resize(std::max(width, text.width()), std::max(height, text.height()));
    return label;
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
