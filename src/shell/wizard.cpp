/*
 * Owns the four pages, creating each one on first request and running its Form_Load, and holds the
 * choices the pages pass to one another. The start-up routines and program exit go through
 * WizardOptions, whose empty fields fall back to defaults such as the executable's folder and
 * leaving the event loop. Page moves show the next page before hiding the current one.
 */
#include "shell/wizard.h"

#include <cmath>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTime>
#include <QUrl>

#include "pages/form1.h"
#include "pages/form2.h"
#include "pages/form3.h"
#include "pages/form4.h"
#include "shell/windowroutines.h"

Wizard::Wizard(WizardOptions options) : m_options(std::move(options)) {}

Wizard::~Wizard()
{
    // Pages go before the wizard they refer to, the last-made first.
    m_form4.reset();
    m_form3.reset();
    m_form2.reset();
    m_form1.reset();
}

void Wizard::start()
{
    Form1& page = form1();
    if (!page.startedOnTablePage())
        page.show();
}

Form1& Wizard::form1()
{
    if (!m_form1) {
        // The pointer is set before Form_Load, as in each page getter. A load that throws
        // therefore leaves the page existing, and a load that asks for its own page gets it rather
        // than making another.
        m_form1 = std::make_unique<Form1>(*this);
        m_form1->Form_Load();
    }
    return *m_form1;
}

Form2& Wizard::form2()
{
    if (!m_form2) {
        m_form2 = std::make_unique<Form2>(*this);
        m_form2->Form_Load();
    }
    return *m_form2;
}

Form3& Wizard::form3()
{
    if (!m_form3) {
        m_form3 = std::make_unique<Form3>(*this);
        m_form3->Form_Load();
    }
    return *m_form3;
}

Form4& Wizard::form4()
{
    if (!m_form4) {
        m_form4 = std::make_unique<Form4>(*this);
        m_form4->Form_Load();
    }
    return *m_form4;
}

QWidget& Wizard::page(WizardPage which)
{
    switch (which) {
    case WizardPage::Connection:
        return form1();
    case WizardPage::Tables:
        return form2();
    case WizardPage::Columns:
        return form3();
    case WizardPage::NewTable:
        // NewTable, and any value outside the four, falls through to the last page.
        break;
    }
    return form4();
}

bool Wizard::pageLoaded(WizardPage which) const
{
    switch (which) {
    case WizardPage::Connection:
        return m_form1 != nullptr;
    case WizardPage::Tables:
        return m_form2 != nullptr;
    case WizardPage::Columns:
        return m_form3 != nullptr;
    case WizardPage::NewTable:
        break;
    }
    return m_form4 != nullptr;
}

void Wizard::reloadTablePage()
{
    form2().Form_Load();
}

ConnectionSettings Wizard::connectionSettings()
{
    return form1().connectionSettings();
}

bool Wizard::tableListed(const QString& name) const
{
    // Asks only an existing table page and never creates one.
    return m_form2 && m_form2->listsTable(name);
}

void Wizard::setChosenColumns(const QStringList& columns)
{
    m_chosenColumns = columns;
    m_selectedColumns = columns.join(QStringLiteral(", "));
}

void Wizard::endProgram()
{
    if (m_ending)
        return;
    // Set before ending, so a further call made while ending, such as a page closed meanwhile,
    // returns at once.
    m_ending = true;
    if (m_options.endProgram)
        m_options.endProgram();
    else
        QCoreApplication::exit(0);
}

QString Wizard::programFolder() const
{
    return m_options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_options.programFolder;
}

QString Wizard::handCursorPath() const
{
    return programFolder() + QStringLiteral("/HAND-M.CUR");
}

QString Wizard::skinPath() const
{
    return programFolder() + QStringLiteral("/x/o.cjs");
}

QIcon Wizard::programIcon() const
{
    return QIcon(QStringLiteral(":/verallion/verallion.png"));
}

void Wizard::LoadSkin()
{
    const QFileInfo skin(skinPath());
    // A missing, non-file or hidden skin leaves the colours alone. Otherwise form1 is created and
    // loaded if needed, then painted.
    if (!skin.isFile() || skin.isHidden())
        return;
    // The skin engine itself is not part of this build; the face colour that comes with a skin is.
    ApplyFaceColor(&form1());
}

void Wizard::MaybeOpenHomePage()
{
    double r = 0;
    if (m_options.random) {
        r = m_options.random();
    } else {
        QRandomGenerator generator(quint32(QTime::currentTime().msecsSinceStartOfDay() / 1000));
        r = generator.generateDouble();
    }
    // Maps [0, 1) onto 1 to 100, so one value in a hundred opens the page: r 0.065 gives
    // floor(6.5) + 1 = 7. The default generator is seeded from the second of the day, so runs
    // started in the same second get the same r.
    const int n = int(std::floor(r * 100)) + 1;
    if (n != 7)
        return;
    if (m_options.openBrowser)
        m_options.openBrowser(kHomePage);
    else
        QDesktopServices::openUrl(QUrl(kHomePage));
}

void Wizard::SplashShow()
{
    if (m_options.splashShow)
        m_options.splashShow();
}

void MovePage(QWidget* from, QWidget* to)
{
    to->show();
    from->hide();
}
