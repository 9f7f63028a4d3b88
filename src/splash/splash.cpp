#include "splash/splash.h"

#include <cmath>

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

#include "core/fileexists.h"
#include "core/settingsstore.h"
#include "shell/windowroutines.h"

namespace {

// A frame line one pixel thick in the default line colour; a long line is cut off at the window's edge.
QFrame* makeLine(QWidget* parent, const QString& name, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    return line;
}

// Places a line given by its two end points in twips.
void placeLine(QFrame* line, int x1, int y1, int x2, int y2)
{
    const int left = Twips(x1);
    const int top = Twips(y1);
    line->setGeometry(left, top, std::max(1, Twips(x2) - left + 1), std::max(1, Twips(y2) - top + 1));
    line->raise();
}

void paintWhite(QWidget* widget)
{
    // A button fills its background with the button colour, so both roles turn white.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

Splash::Splash(const QString& programFolder, std::unique_ptr<PauseClock> clock)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_programFolder(programFolder),
      m_clock(clock ? std::move(clock) : std::make_unique<SteadyPauseClock>())
{
    setObjectName(QStringLiteral("Splash"));
    paintWhite(this);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->move(0, 0);

    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    paintWhite(Check1);
    Check1->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    Check1->setGeometry(Twips(120), 0, Twips(4215), Twips(375));
    // Only the user's clicks are stored; unticking the box before it is shown writes nothing.
    connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);

    Line1 = makeLine(this, QStringLiteral("Line1"), Qt::Vertical);
    Line2 = makeLine(this, QStringLiteral("Line2"), Qt::Horizontal);
    Line3 = makeLine(this, QStringLiteral("Line3"), Qt::Vertical);
    Line4 = makeLine(this, QStringLiteral("Line4"), Qt::Horizontal);
}

Splash::~Splash() = default;

void Splash::SplashShow()
{
    // Only 0 shows the splash; text that is no number at all counts as a wish not to see it.
    bool isNumber = false;
    const double showAgain =
        ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::ShowAgain, QStringLiteral("0"))
            .trimmed()
            .toDouble(&isNumber);
    if (!isNumber || showAgain != 0)
        return;

    const QString name = FirstPictureName();
    const QString path = m_programFolder + QStringLiteral("/Splash/") + name;
    if (name.isEmpty() || !FileExists(path))
        return;
    // A file that is not a picture gives no splash rather than an empty white window.
    const QPixmap picture(path);
    if (picture.isNull())
        return;

    setWindowTitle(QStringLiteral("Verallion"));
    Image1->setPixmap(picture);
    const int width = picture.width() * 15;
    const int height = picture.height() * 15 + 300;
    Image1->setGeometry(0, 0, Twips(width), Twips(height));
    setFixedSize(Twips(width), Twips(height));
    Check1->move(Check1->x(), Twips(height - 375 - 20));
    Check1->setChecked(false);
    Check1->raise();

    placeLine(Line1, 0, 0, 0, 10000);
    placeLine(Line2, 0, 0, 10000, 0);
    placeLine(Line3, width - 10, 0, width - 10, 10000);
    placeLine(Line4, 0, height - 10, 10000, height - 10);

    show();
    CenterForm(this);
    WaitSeconds(IsDevelopmentRun() ? 0.4 : 4);
    hide();
}

void Splash::Check1_Click()
{
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::ShowAgain,
                 Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Splash::WaitSeconds(double seconds)
{
    // Waits on a timer inside an event loop: the window repaints and the box reacts, and no processor time
    // is burnt while nothing happens.
    const qint64 total = std::llround(seconds * 1000);
    const qint64 start = m_clock->nowMs();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (;;) {
        const qint64 remaining = total - (m_clock->nowMs() - start);
        if (remaining <= 0)
            return;
        timer.start(m_clock->timerMs(remaining));
        loop.exec();
    }
}

bool Splash::IsDevelopmentRun() const
{
    // An unknown program folder counts as a development run; an installed program always knows its own.
    const QString start = QFileInfo(m_programFolder).canonicalFilePath();
    if (m_programFolder.isEmpty() || start.isEmpty())
        return true;
    for (QDir folder(start);;) {
        if (QFileInfo(folder.filePath(QStringLiteral("CMakeCache.txt"))).isFile())
            return true;
        const QString before = folder.absolutePath();
        if (!folder.cdUp() || folder.absolutePath() == before)
            return false;
    }
}

QString Splash::FirstPictureName() const
{
    // Every ordinary file counts, with or without an extension; the listing is in plain character order
    // of the names, so the first picture does not depend on the file system.
    const QDir folder(m_programFolder + QStringLiteral("/Splash"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : names.first();
}
