/*
 * Builders for the page controls. Each one creates its widget as a child of parent, so the parent
 * owns it. It then names and places the widget through place, and sets the page font and the
 * settings for that kind of control.
 */
#include "pages/pagewidgets.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "shell/windowroutines.h"

namespace {

// Sets objectName and a geometry from the four twip values, each converted by Twips. It returns
// the same pointer, typed as given, so callers can go on configuring it.
template <typename T> T* place(T* widget, const QString& name, TwipRect at)
{
    widget->setObjectName(name);
    widget->setGeometry(Twips(at.left), Twips(at.top), Twips(at.width), Twips(at.height));
    return widget;
}

} // namespace

QFont PageFont(double points)
{
    // Frames, labels, fields and lists use 9 points; buttons use 11.25.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, TwipRect at)
{
    auto* frame = place(new QGroupBox(caption, parent), name, at);
    frame->setFont(PageFont(9));
    return frame;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, TwipRect at)
{
    auto* label = place(new QLabel(caption, parent), name, at);
    label->setFont(PageFont(9));
    return label;
}

QLineEdit* MakeTextField(QWidget* parent, const QString& name, TwipRect at)
{
    auto* field = place(new QLineEdit(parent), name, at);
    field->setFont(PageFont(9));
    return field;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, TwipRect at)
{
    auto* button = place(new QPushButton(caption, parent), name, at);
    button->setFont(PageFont(11.25));
    // Without this, a focused button in a dialog becomes the default that Enter presses.
    button->setAutoDefault(false);
    return button;
}

QListWidget* MakeList(QWidget* parent, const QString& name, TwipRect at)
{
    auto* list = place(new QListWidget(parent), name, at);
    list->setFont(PageFont(9));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    return list;
}

QTableView* MakeGrid(QWidget* parent, const QString& name, TwipRect at)
{
    auto* grid = place(new QTableView(parent), name, at);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row height follows the grid's font: its height plus 4 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    return grid;
}

QFrame* MakeHorizontalLine(QWidget* parent, const QString& name, int x1, int x2, int y)
{
    // The rule is 15 twips tall and x2 - x1 wide; for example, x1 120, x2 4800, y 900 gives {120,
    // 900, 4680, 15}.
    auto* line = place(new QFrame(parent), name, {x1, y, x2 - x1, 15});
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}
