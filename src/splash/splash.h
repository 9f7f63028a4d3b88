#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;

// The time source of the splash pause. The real one is monotonic, so a pause that spans midnight (or a
// change of the wall clock) still ends on time. Tests give one whose time moves only when the pause asks
// it to, so no test waits real seconds.
class PauseClock
{
public:
    virtual ~PauseClock() = default;
    // Milliseconds since some fixed moment; never goes back.
    virtual qint64 nowMs() = 0;
    // How long the pause's timer should run before the time is measured again, given what is still to go.
    virtual int timerMs(qint64 remainingMs) = 0;
};

// Steady time from QElapsedTimer; the timer runs for exactly what is left.
class SteadyPauseClock : public PauseClock
{
public:
    SteadyPauseClock() { m_clock.start(); }
    qint64 nowMs() override { return m_clock.elapsed(); }
    int timerMs(qint64 remainingMs) override { return int(remainingMs); }

private:
    QElapsedTimer m_clock;
};

// The start-up picture with its "Hide this at next startup" box. The wizard creates it on first use and
// keeps it, hidden, until the end; SplashShow runs once, on the GUI thread, and returns only after the
// pause.
//
// The picture is the first ordinary file (no folders, no hidden or system files), by name in plain
// character order, of the "Splash" folder beside the program. No folder, no file, a file that is not a
// picture, or a stored "ShowAgain" that is not a number or not 0: no splash, no message.
//
// A development run pauses 0.4 seconds instead of 4: it is a run of a program that lies inside a CMake
// build tree (a CMakeCache.txt in its folder or in a folder above it), or whose folder is unknown. An
// installed program never lies in a build tree.
class Splash : public QWidget
{
    Q_OBJECT
public:
    // programFolder: the folder that holds the program; clock: the pause's time source (steady time when
    // empty).
    explicit Splash(const QString& programFolder, std::unique_ptr<PauseClock> clock = {});
    ~Splash() override;

    void SplashShow();
    void Check1_Click();
    void WaitSeconds(double seconds);
    bool IsDevelopmentRun() const;

    QLabel* Image1;
    QCheckBox* Check1;
    QFrame* Line1;
    QFrame* Line2;
    QFrame* Line3;
    QFrame* Line4;

protected:
    // The first name that the listing of the picture folder gives, or the empty text.
    virtual QString FirstPictureName() const;

private:
    QString m_programFolder;
    std::unique_ptr<PauseClock> m_clock;
};
