#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include "db/connectionstring.h"

class Form1;
class Form2;
class Form3;
class Form4;
class QWidget;

// What the wizard takes from its surroundings; tests replace any of it.
struct WizardOptions
{
    QString programFolder;                           // empty: the folder of the executable
    std::function<double()> random;                  // uniform in [0, 1); empty: seeded from the clock
    std::function<void(const QString&)> openBrowser; // empty: the desktop's web browser
    std::function<void()> endProgram;                // empty: leave the application's event loop
    std::function<void()> splashShow;                // empty: no splash (the program gives its window)
};

// The four pages, in the order the user goes through them.
enum class WizardPage { Connection, Tables, Columns, NewTable };

inline const QString kHomePage = QStringLiteral("https://www.verallion.example/");

// The program's spine: the start-up sequence, the four page windows (created on first use, kept until the
// end), the shared choices handed from page to page, and the moves between pages. One per program, on the
// GUI thread; it owns the pages.
class Wizard : public QObject
{
    Q_OBJECT
public:
    explicit Wizard(WizardOptions options = {});
    ~Wizard() override;

    // Loads the connection page, whose load runs the start-up sequence, and shows it unless the stored
    // settings connected and the table page is shown instead.
    void start();

    // The pages; each is created and loaded the first time it is asked for. A failing load (the table
    // page reads the database) throws DbError after the page exists.
    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    // A page as a window, for the moves between pages: created and loaded on first use like the above (a
    // failing load throws DbError after the page exists). Pages reach each other only through these.
    QWidget& page(WizardPage which);
    bool pageLoaded(WizardPage which) const;
    // The table page's public load: its list refilled for the connection fields as they stand now.
    void reloadTablePage();

    // --- What the pages share, asked of the wizard ---
    // The connection fields of the connection page, as they stand now.
    ConnectionSettings connectionSettings();
    // Whether the table page's list holds a table of exactly this name (case counting); false before the
    // table page is made.
    bool tableListed(const QString& name) const;
    // The table chosen on the table page; empty at start.
    const QString& SelectedTable() const { return m_selectedTable; }
    void setSelectedTable(const QString& table) { m_selectedTable = table; }
    // The columns chosen on the column page joined by ", ", and one by one: a column's name may itself hold
    // ", ", so the joined text cannot be split back reliably. Both empty at start; set together.
    const QString& SelectedColumns() const { return m_selectedColumns; }
    const QStringList& chosenColumns() const { return m_chosenColumns; }
    void setChosenColumns(const QStringList& columns);
    // Every column of SelectedTable as the column page last read them (before taking out the chosen ones):
    // what options may name without asking the database again. Empty before.
    const QStringList& tableColumns() const { return m_tableColumns; }
    void setTableColumns(const QStringList& columns) { m_tableColumns = columns; }

    // Ends the program at once (closing any page does this).
    void endProgram();
    bool ending() const { return m_ending; }

    QString programFolder() const;
    QString handCursorPath() const;
    QString skinPath() const;
    QIcon programIcon() const;
    const WizardOptions& options() const { return m_options; }

    // The start-up sequence's own routines.
    void LoadSkin();
    void MaybeOpenHomePage();
    void SplashShow();

private:
    WizardOptions m_options;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
    std::unique_ptr<Form3> m_form3;
    std::unique_ptr<Form4> m_form4;
    bool m_ending = false;
    QString m_selectedTable;
    QString m_selectedColumns;
    QStringList m_chosenColumns;
    QStringList m_tableColumns;
};

// Shows the next page first, then hides the current one.
void MovePage(QWidget* from, QWidget* to);
