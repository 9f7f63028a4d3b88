#pragma once

#include "../shell/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The new-table page: the new table's name, "Finish" to build it, and the result in a grid.
class Form4 : public Page
{
    Q_OBJECT
public:
    explicit Form4(Wizard& wizard);

    // The common page preparation and the proposed name; runs once, at the first show.
    void Form_Load();

    QLabel* Label1;
    QLineEdit* Text1;
    QFrame* Line1;
    QPushButton* PushButton2;
    QPushButton* PushButton4;
    QTableView* DataGrid1;
};
