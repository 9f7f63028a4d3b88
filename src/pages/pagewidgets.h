#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QWidget;

// A control's place as the page layouts give it: left, top, width, height in twips.
struct TwipRect
{
    int left, top, width, height;
};

// Arial, bold, at the given size in points.
QFont PageFont(double points);

// Controls made the way every page makes them: named (objectName) as the layouts name them, placed by
// twips, in the page's fonts.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, TwipRect place);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, TwipRect place);
QLineEdit* MakeTextField(QWidget* parent, const QString& name, TwipRect place);
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, TwipRect place);
// Single selection, never sorted.
QListWidget* MakeList(QWidget* parent, const QString& name, TwipRect place);
// Read-only grid.
QTableView* MakeGrid(QWidget* parent, const QString& name, TwipRect place);
// A horizontal rule from (x1, y) to (x2, y).
QFrame* MakeHorizontalLine(QWidget* parent, const QString& name, int x1, int x2, int y);
