#pragma once

#include <memory>

#include "shell/page.h"

class ErrorTrap;
class ResultModel;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

// The column page: a preview of the chosen table and the two lists of available (List1) and chosen (List2)
// columns. PopulateColumnPage fills it; the chosen list changes only through the move buttons and
// double-clicks, so it survives going back and forth. The page owns the grid's model.
class Form3 : public Page
{
    Q_OBJECT
public:
    explicit Form3(Wizard& wizard);
    ~Form3() override;

    // Only the common page preparation; the population fills the lists and the grid.
    void Form_Load();

    // The button-state rule: ">" and ">>" only with available columns, "<", "<<" and "Next >" only with
    // chosen ones. The first form runs as twelve numbered steps of a trapped handler, from firstLine on.
    void RefreshMoveButtons(ErrorTrap& trap, int firstLine);
    void RefreshMoveButtons();

    // The rows the preview grid shows; nullptr detaches the grid. The previous model is deleted.
    void setPreview(std::unique_ptr<ResultModel> model);
    ResultModel* preview() const { return m_preview.get(); }

    void PushButton5_Click(); // ">"
    void PushButton6_Click(); // ">>"
    void PushButton7_Click(); // "<"
    void PushButton8_Click(); // "<<"
    void PushButton3_Click(); // "Next >"
    void PushButton2_Click(); // "< Back"
    void List1_DblClick();
    void List2_DblClick();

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

private:
    void moveOne(QListWidget* source, QListWidget* target, const QString& handler);
    void moveAll(QListWidget* source, QListWidget* target, const QString& handler);
    void moveSelectedWithoutTrap(QListWidget* source, QListWidget* target);

    std::unique_ptr<ResultModel> m_preview;
};
