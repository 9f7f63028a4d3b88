#include "form3.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "pagewidgets.h"

Form3::Form3(Wizard& wizard) : Page(wizard, QStringLiteral("Form3"), 5880, 4965)
{
    Label2 = MakeLabel(this, QStringLiteral("Label2"), QStringLiteral(" Preview:"), {240, 120, 3855, 255});
    DataGrid1 = MakeGrid(this, QStringLiteral("DataGrid1"), {120, 480, 5640, 1360});
    Label1 = MakeLabel(this, QStringLiteral("Label1"), QStringLiteral(" Which fields contain duplicate information?"),
                       {240, 2040, 4695, 255});
    List1 = MakeList(this, QStringLiteral("List1"), {120, 2400, 2535, 1860});
    PushButton5 = MakeButton(this, QStringLiteral("PushButton5"), QStringLiteral(">"), {2700, 2428, 495, 345});
    PushButton6 = MakeButton(this, QStringLiteral("PushButton6"), QStringLiteral(">>"), {2700, 2908, 495, 345});
    PushButton7 = MakeButton(this, QStringLiteral("PushButton7"), QStringLiteral("<"), {2700, 3388, 495, 345});
    PushButton8 = MakeButton(this, QStringLiteral("PushButton8"), QStringLiteral("<<"), {2700, 3868, 495, 345});
    List2 = MakeList(this, QStringLiteral("List2"), {3240, 2400, 2520, 1860});
    PushButton2 = MakeButton(this, QStringLiteral("PushButton2"), QStringLiteral("< Back"), {120, 4440, 2775, 405});
    PushButton3 = MakeButton(this, QStringLiteral("PushButton3"), QStringLiteral("Next >"), {3000, 4440, 2760, 405});
    for (QPushButton* b : {PushButton2, PushButton3, PushButton5, PushButton6, PushButton7, PushButton8})
        addHandArea(b);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(List1),
                       static_cast<QWidget*>(List2), static_cast<QWidget*>(DataGrid1)})
        addResetArea(w);
}

void Form3::Form_Load()
{
    preparePage();
}
