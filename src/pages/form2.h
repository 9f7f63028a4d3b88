#pragma once

#include "shell/page.h"

class QGroupBox;
class QListWidget;
class QPushButton;

// The table page: lists the connected user's tables; "Next >" fills the column page for the selected
// one, "< Back" returns to the connection page. Its list also tells the run which tables exist.
class Form2 : public Page
{
    Q_OBJECT
public:
    explicit Form2(Wizard& wizard);

    // Loads the page and refills the table list for the current connection fields. Public: the connection
    // page's "Next >" runs it again. Throws DbError; the page is enabled and the pointer restored either way.
    void Form_Load();

    // Whether the list holds a table of exactly this name (case counting).
    bool listsTable(const QString& name) const;

    void PushButton3_Click(); // "Next >"
    void PushButton2_Click(); // "< Back"

    QGroupBox* Frame1;
    QListWidget* List1;
    QPushButton* PushButton2;
    QPushButton* PushButton3;
};
