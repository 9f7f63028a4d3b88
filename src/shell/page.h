#pragma once

#include <optional>
#include <vector>

#include <QCursor>
#include <QHash>
#include <QPointer>
#include <QWidget>

class Wizard;

// A wizard page window: fixed size, ending the program when closed, with the mouse-pointer scheme all
// pages share. The page has one pointer mode (0 default, 11 hourglass, 99 hand picture) that shows over
// the page and all its controls; hovering a hand area shows the hand and hovering a reset area the
// default, and neither replaces the hourglass. Owned by the Wizard, lives until the program ends.
class Page : public QWidget
{
    Q_OBJECT
public:
    enum PointerMode { DefaultPointer = 0, Hourglass = 11, CustomPointer = 99 };

    Page(Wizard& wizard, const QString& name, int clientWidthTwips, int clientHeightTwips);

    int MousePointer() const { return m_pointerMode; }
    void setMousePointer(int mode);
    // The custom pointer picture shown in mode 99; without one, mode 99 shows the default arrow.
    void setMouseIcon(std::optional<QCursor> cursor);
    bool hasMouseIcon() const { return m_mouseIcon.has_value(); }

    // The common preparation of a loaded page: face colour, icon, centred, hand cursor, caption.
    void preparePage();

    Wizard& wizard() const { return m_wizard; }

protected:
    // Registers the areas of the pointer scheme. The page itself is always a reset area.
    void addHandArea(QWidget* area);
    void addResetArea(QWidget* area);

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class AreaRule { Hand, Reset };
    void watch(QWidget* area, AreaRule rule);
    void applyCursor();

    Wizard& m_wizard;
    int m_pointerMode = DefaultPointer;
    std::optional<QCursor> m_mouseIcon;
    QHash<QObject*, AreaRule> m_areas;
    // Controls that bring a cursor of their own (text fields), restored when the mode returns to 0.
    std::vector<std::pair<QPointer<QWidget>, QCursor>> m_ownCursors;
    bool m_ownCursorsNoted = false;
};
