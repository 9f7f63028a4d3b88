#include "form4.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "pagewidgets.h"

Form4::Form4(Wizard& wizard) : Page(wizard, QStringLiteral("Form4"), 5880, 4350)
{
    Label1 = MakeLabel(this, QStringLiteral("Label1"),
                       QStringLiteral(" You are about to create a new table with duplicates records (rows) removed "
                                      "except for the first. Please choose a name for this table:"),
                       {120, 120, 5295, 735});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text1 = MakeTextField(this, QStringLiteral("Text1"), {120, 960, 5640, 330});
    Line1 = MakeHorizontalLine(this, QStringLiteral("Line1"), 120, 5760, 1560);
    PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"), {120, 1680, 2775, 405});
    PushButton4 = MakeButton(this, QStringLiteral("PushButton4"), QStringLiteral("Finish"), {3000, 1680, 2760, 405});
    DataGrid1 = MakeGrid(this, QStringLiteral("DataGrid1"), {120, 2160, 5640, 2055});
    addHandArea(PushButton2);
    addHandArea(PushButton4);
    addResetArea(Label1);
    addResetArea(Text1);
}

void Form4::Form_Load()
{
    preparePage();
}
