#pragma once

#include "../shell/page.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

// The column page: a preview of the chosen table and the two lists of available and chosen columns.
class Form3 : public Page
{
    Q_OBJECT
public:
    explicit Form3(Wizard& wizard);

    // Only the common page preparation; the population fills the lists and the grid.
    void Form_Load();

    QLabel* Label2;
    QTableView* DataGrid1;
    QLabel* Label1;
    QListWidget* List1;
    QPushButton* PushButton5;
    QPushButton* PushButton6;
    QPushButton* PushButton7;
    QPushButton* PushButton8;
    QListWidget* List2;
    QPushButton* PushButton2;
    QPushButton* PushButton3;
};
