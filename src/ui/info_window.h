#pragma once

#include "ui/form.h"

class QLabel;
class QPushButton;

namespace vornik::ui {

// The info window: what the program is for, what it needs, and who made it.
class TForm8 : public Form {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner);

    void Button1Click();

private:
    QLabel* Label1;
    QLabel* Label8;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label9;
    QPushButton* Button1;
};

}  // namespace vornik::ui
