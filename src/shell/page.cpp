/*
 * A fixed-size page window keeps one pointer mode for itself and every child widget, and switches
 * that mode as the mouse moves. Each registered area, and the viewport of a scroll area, gets this
 * page as its event filter. Mouse moves over an area set the hand or default mode through
 * setMousePointer, which applies the cursor to all descendants. The hourglass blocks these
 * switches until it is set back. Closing the page ends the program through the wizard.
 */
#include "shell/page.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QMouseEvent>

#include "core/fileexists.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"

Page::Page(Wizard& wizard, const QString& name, int clientWidthTwips, int clientHeightTwips) : m_wizard(wizard)
{
    setObjectName(name);
    setFixedSize(Twips(clientWidthTwips), Twips(clientHeightTwips));
    // The page itself is a reset area, so moving from a hand area onto bare page brings back the
    // default.
    watch(this, AreaRule::Reset);
}

void Page::setMousePointer(int mode)
{
    m_pointerMode = mode;
    applyCursor();
}

void Page::setMouseIcon(std::optional<QCursor> cursor)
{
    m_mouseIcon = std::move(cursor);
    applyCursor();
}

void Page::preparePage()
{
    ApplyFaceColor(this);
    setWindowIcon(m_wizard.programIcon());
    CenterForm(this);
    const QString cursorFile = m_wizard.handCursorPath();
    if (FileExists(cursorFile))
        setMouseIcon(LoadCursorFile(cursorFile));
    setWindowTitle(QStringLiteral("Verallion"));
}

void Page::addHandArea(QWidget* area)
{
    watch(area, AreaRule::Hand);
}

void Page::addResetArea(QWidget* area)
{
    watch(area, AreaRule::Reset);
}

void Page::watch(QWidget* area, AreaRule rule)
{
    m_areas.insert(area, rule);
    area->setMouseTracking(true);
    area->installEventFilter(this);
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area)) {
        m_areas.insert(scroll->viewport(), rule);
        scroll->viewport()->setMouseTracking(true);
        scroll->viewport()->installEventFilter(this);
    }
}

bool Page::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_pointerMode != Hourglass) {
        auto* area = static_cast<QWidget*>(watched);
        // A move that reached this area from a named control inside it belongs to that control; only a
        // move over the area itself, or over its unnamed inner parts, counts for the area.
        QWidget* under = area->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Climbs from the child under the pointer past unnamed widgets and Qt's own "qt_" parts.
        // If the climb stops at a named control, the mode stays as it is.
        while (under && under != area &&
               (under->objectName().isEmpty() || under->objectName().startsWith(QLatin1String("qt_"))))
            under = under->parentWidget();
        if (!under || under == area) {
            const int wanted = m_areas.value(area) == AreaRule::Hand ? CustomPointer : DefaultPointer;
            if (wanted != m_pointerMode)
                setMousePointer(wanted);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Page::applyCursor()
{
    const auto descendants = findChildren<QWidget*>();
    // Controls' own cursors are recorded once, from the children present at the first call;
    // children added later are not restored by the default mode.
    if (!m_ownCursorsNoted) {
        m_ownCursorsNoted = true;
        for (QWidget* child : descendants) {
            if (child->testAttribute(Qt::WA_SetCursor))
                m_ownCursors.emplace_back(child, child->cursor());
        }
    }
    if (m_pointerMode == DefaultPointer) {
        unsetCursor();
        for (QWidget* child : descendants)
            child->unsetCursor();
        for (const auto& [child, cursor] : m_ownCursors) {
            if (child)
                child->setCursor(cursor);
        }
        return;
    }
    // Modes other than 11 and 99, and 99 without a picture, show the arrow over everything,
    // including controls that have their own cursor.
    QCursor cursor(Qt::ArrowCursor);
    if (m_pointerMode == Hourglass)
        cursor = QCursor(Qt::WaitCursor);
    else if (m_pointerMode == CustomPointer && m_mouseIcon)
        cursor = *m_mouseIcon;
    setCursor(cursor);
    for (QWidget* child : descendants)
        child->setCursor(cursor);
}

void Page::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_wizard.endProgram();
}
