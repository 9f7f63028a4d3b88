#pragma once

#include <QList>
#include <QString>

#include "db/connectionstring.h"
#include "shell/page.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The SID help text, and the pieces it is built from with the line of the help handlers that adds each.
struct SidHelpPiece
{
    int line;
    QString text;
};
QList<SidHelpPiece> SidHelpPieces();
QString SidHelpText();
inline const QString kDataTypeNote =
    QStringLiteral("This software does not support the CLOB and NLOB data type in Oracle.");

// The connection page: SID, user name and password (saved as typed), "Test Connection", the SID help and
// "Next >". The first page; its load runs the program's start-up sequence. The fields are the only copy
// of the connection settings while the program runs.
class Form1 : public Page
{
    Q_OBJECT
public:
    explicit Form1(Wizard& wizard);

    // The start-up sequence: skin test, centring, caption, icon, home page, splash, hand cursor, the
    // fields restored from the settings store, then a silent connection test.
    void Form_Load();
    // True when the silent test at start-up connected and the table page was shown instead of this one.
    bool startedOnTablePage() const { return m_startedOnTablePage; }

    ConnectionSettings connectionSettings() const;

    QGroupBox* Frame1;
    QLabel* Label2;
    QLineEdit* Text1;
    QPushButton* PushButton7;
    QLabel* Label1;
    QLineEdit* Text2;
    QLabel* Label4;
    QLineEdit* Text3;
    QPushButton* PushButton5;
    QPushButton* PushButton6;
    QPushButton* PushButton3;

    void Text1_Change();
    void Text2_Change();
    void Text3_Change();

    // "Next >": connect silently and go on to the table page.
    void PushButton3_Click();
    // "Test Connection": try the fields and say whether they connect.
    void PushButton5_Click();
    // "Help": the SID help, then the note on unsupported data types.
    void PushButton6_Click();
    // "?": the SID help.
    void PushButton7_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTablePageAtStartUp();
    void showSidHelp(class ErrorTrap& trap);

    bool m_startedOnTablePage = false;
};
