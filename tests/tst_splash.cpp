/*
 * Drives Splash through a fake PauseClock, so the start-up picture window can be shown and its
 * pause run without real waiting. The tests cover whether the window shows at all, which depends
 * on the stored ShowAgain value and the first picture in the program's Splash folder. They also
 * cover its layout in twips, derived from the picture's pixels, the check box writing the setting
 * on every click, and the pause ending by measured time. A CMakeCache.txt in the program folder or
 * its parent must shorten the pause, and Wizard start-up must show Form1 only after the splash has
 * hidden. init gives each test a fresh TempConfig and temporary folder, and cleanup fails if any
 * top-level window is still visible.
 */
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/settingsstore.h"
#include "pages/form1.h"
#include "shell/windowroutines.h"
#include "shell/wizard.h"
#include "splash/splash.h"
#include "testsupport.h"

namespace {

// Time that moves only when the pause sets its timer: each pass through the pause's loop advances it by
// one step, and the timer itself fires at once, so no test waits real seconds.
struct FakeTime
{
    // Arbitrary start in milliseconds. Tests only measure differences from it.
    qint64 now = 1'000'000;
    // Milliseconds added on each timer request.
    qint64 step = 100;
    // Counts timer requests. Tests read a count above zero as proof that a pause ran.
    int passes = 0;
    // Runs once, on the first pass, while the window is still up, so tests can inspect or click it
    // mid-pause.
    std::function<void()> duringPause;
};

class FakeClock : public PauseClock
{
public:
    explicit FakeClock(FakeTime& time) : m_time(time) {}
    qint64 nowMs() override { return m_time.now; }
    // Ignores the requested wait and returns 0 so the timer fires at once. The hook runs before
    // time advances, so it sees the window before the first step.
    int timerMs(qint64) override
    {
        ++m_time.passes;
        if (m_time.passes == 1 && m_time.duringPause)
            m_time.duringPause();
        m_time.now += m_time.step;
        return 0;
    }

private:
    FakeTime& m_time;
};

// Counts how often the picture folder is listed.
class CountingSplash : public Splash
{
public:
    // The Splash takes ownership of the FakeClock through the unique_ptr. The FakeTime must
    // outlive the splash.
    CountingSplash(const QString& folder, FakeTime& time) : Splash(folder, std::make_unique<FakeClock>(time)) {}
    // Mutable because the overridden FirstPictureName is const.
    mutable int listings = 0;

protected:
    QString FirstPictureName() const override
    {
        ++listings;
        return Splash::FirstPictureName();
    }
};

// Records the order in which windows are shown and hidden, by object name.
class WindowEvents : public QObject
{
public:
    // Installed on the application so it sees every widget's events. It is removed in the
    // destructor so no filter outlives the object.
    WindowEvents() { qApp->installEventFilter(this); }
    ~WindowEvents() override { qApp->removeEventFilter(this); }
    QStringList events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            events << watched->objectName() + (event->type() == QEvent::Show ? " shown" : " hidden");
        // Only records, so every event still reaches its widget.
        return false;
    }
};

void writePicture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // A failing QVERIFY here only returns from this helper, but the failure is still recorded
    // against the running test.
    QVERIFY(image.save(path, "PNG"));
}

// Fills the folder from entries "name:WxH" (a PNG picture), "name:text" (a text file) or "name/" (a folder).
void fillFolder(const QString& folder, const QStringList& entries)
{
    // "b.png:60x20" yields a 60 by 20 PNG named b.png, and "0folder/" yields a subfolder. The
    // folder is created even when no entries are given.
    QDir().mkpath(folder);
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            QDir(folder).mkdir(entry.chopped(1));
            continue;
        }
        const QString name = entry.section(':', 0, 0);
        const QString content = entry.section(':', 1);
        const QString path = QDir(folder).filePath(name);
        // Any content other than "text" is read as WxH.
        if (content == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture\n");
        } else {
            writePicture(path, content.section('x', 0, 0).toInt(), content.section('x', 1).toInt());
        }
    }
}

void storeShowAgain(const QString& value)
{
    WriteSetting(kSettingsApplication, kSettingsSection, "ShowAgain", value);
}

QString storedShowAgain()
{
    // The sentinel tells a never-stored setting apart from a stored empty text.
    return ReadSetting(kSettingsApplication, kSettingsSection, "ShowAgain", "<missing>");
}

} // namespace

class TestSplash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void decidesWhetherToShow_data();
    void decidesWhetherToShow();
    void windowTakesItsSizeFromThePicture();
    void checkBoxStoresEveryClick_data();
    void checkBoxStoresEveryClick();
    void pauseEndsOnTime_data();
    void pauseEndsOnTime();
    void developmentRunPausesShorter_data();
    void developmentRunPausesShorter();
    void startUpWaitsForTheSplash();

private:
    QString programFolder() const { return m_dir->filePath("program"); }
    QString pictureFolder() const { return m_dir->filePath("program/Splash"); }
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and each data row, so no setting or picture carries over.
void TestSplash::init()
{
    m_config = std::make_unique<TempConfig>();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(programFolder());
}

void TestSplash::cleanup()
{
    const auto windows = QApplication::topLevelWidgets();
    // Any window left visible would make this fail, so tests must leave every window hidden.
    QVERIFY(std::none_of(windows.cbegin(), windows.cend(), [](QWidget* w) { return w->isVisible(); }));
    m_dir.reset();
    m_config.reset();
}

void TestSplash::decidesWhetherToShow_data()
{
    // A null QString means nothing is stored, while "" stores an empty text, which hides the
    // splash.
    QTest::addColumn<QString>("showAgain"); // null: never stored
    QTest::addColumn<bool>("makeFolder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("shownWidth"); // 0: no splash

    const QStringList one{"picture.png:40x20"};
    // Only a missing value or "0" shows the splash. Every other stored text hides it before the
    // folder is even listed.
    QTest::newRow("missing setting shows it") << QString() << true << one << true << 40;
    QTest::newRow("0 shows it") << "0" << true << one << true << 40;
    QTest::newRow("1 hides it without listing the folder") << "1" << true << one << false << 0;
    QTest::newRow("any other number hides it") << "-2" << true << one << false << 0;
    QTest::newRow("a stored text that is no number hides it") << "abc" << true << one << false << 0;
    QTest::newRow("an empty stored text hides it") << "" << true << one << false << 0;
    // Without a stored value the folder is still listed, and a missing or empty folder simply
    // gives no window.
    QTest::newRow("missing folder: no splash") << QString() << false << QStringList() << true << 0;
    QTest::newRow("empty folder: no splash") << QString() << true << QStringList() << true << 0;
    QTest::newRow("several pictures: the first by name")
        << QString() << true << QStringList{"b.png:60x20", "c.png:80x20", "a.png:40x20"} << true << 40;
    // Names sort by character code, so "Z.png" comes before "a.png" and the 80-wide picture is
    // shown.
    QTest::newRow("capitals come before small letters")
        << QString() << true << QStringList{"a.png:40x20", "Z.png:80x20"} << true << 80;
    // ".a.png" and "0folder" would sort first but are skipped, leaving b.png.
    QTest::newRow("hidden files and folders are passed over")
        << QString() << true << QStringList{".a.png:80x20", "0folder/", "b.png:40x20"} << true << 40;
    QTest::newRow("a file without extension counts") << QString() << true << QStringList{"picture:40x20"} << true << 40;
    // The first file by name is a.txt. It is not a picture, so no splash is shown, with no
    // fallback to b.png.
    QTest::newRow("a first file that is no picture: no splash")
        << QString() << true << QStringList{"a.txt:text", "b.png:40x20"} << true << 0;
}

void TestSplash::decidesWhetherToShow()
{
    QFETCH(QString, showAgain);
    QFETCH(bool, makeFolder);
    QFETCH(QStringList, files);
    QFETCH(bool, listed);
    QFETCH(int, shownWidth);

    if (!showAgain.isNull())
        storeShowAgain(showAgain);
    if (makeFolder)
        fillFolder(pictureFolder(), files);

    FakeTime time;
    bool visibleDuringPause = false;
    CountingSplash splash(programFolder(), time);
    // Set after construction because the hook captures the splash by reference.
    time.duringPause = [&] { visibleDuringPause = splash.isVisible(); };
    splash.SplashShow();

    QCOMPARE(splash.listings, listed ? 1 : 0);
    // The pause runs only when a picture was shown.
    QCOMPARE(time.passes > 0, shownWidth > 0);
    QCOMPARE(visibleDuringPause, shownWidth > 0);
    // SplashShow returns with the window hidden again.
    QVERIFY(!splash.isVisible());
    if (shownWidth > 0) {
        QCOMPARE(splash.Image1->pixmap().width(), shownWidth);
        QCOMPARE(splash.width(), shownWidth);
    }
    // Deciding never writes the setting.
    QCOMPARE(storedShowAgain(), showAgain.isNull() ? QString("<missing>") : showAgain);
}

void TestSplash::windowTakesItsSizeFromThePicture()
{
    // 40 x 20 pixels: 600 x 300 twips; the window is 300 twips taller, 600 twips, and the box sits at
    // 600 - 375 - 20 = 205 twips, over the picture's lower part.
    fillFolder(pictureFolder(), {"picture.png:40x20"});
    FakeTime time;
    // Kept on the heap behind a QPointer, so the test can check that showing and hiding does not
    // delete it.
    QPointer<Splash> splash = new Splash(programFolder(), std::make_unique<FakeClock>(time));
    splash->Check1->setChecked(true); // left ticked from before: unticked when shown, and nothing stored
    QRect check;
    QList<QRect> lines;
    bool tickedWhenShown = true;
    time.duringPause = [&] {
        check = splash->Check1->geometry();
        for (QFrame* line : {splash->Line1, splash->Line2, splash->Line3, splash->Line4})
            lines << line->geometry().intersected(splash->rect());
        tickedWhenShown = splash->Check1->isChecked();
    };
    splash->SplashShow();

    QVERIFY(!tickedWhenShown);
    // The picture is 300 twips high, and the window adds 300 twips below it, for 600.
    QCOMPARE(splash->size(), QSize(Twips(600), Twips(600)));
    QCOMPARE(splash->Image1->geometry(), QRect(0, 0, Twips(600), Twips(600)));
    QCOMPARE(splash->Image1->pixmap().size(), QSize(40, 20));
    QCOMPARE(check, QRect(Twips(120), Twips(205), Twips(4215), Twips(375)));
    QCOMPARE(lines, (QList<QRect>{QRect(0, 0, 1, 40), QRect(0, 0, 40, 1), QRect(39, 0, 1, 40), QRect(0, 39, 40, 1)}));
    QCOMPARE(splash->windowTitle(), QString("Verallion"));
    // Both the window and the check box must paint a white background.
    for (QWidget* white : {static_cast<QWidget*>(splash.data()), static_cast<QWidget*>(splash->Check1)})
        QCOMPARE(white->palette().color(white->backgroundRole()), QColor(Qt::white));
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash->Check1->text(), QString("Hide this at next startup"));
    QCOMPARE(splash->Check1->font().family(), QString("Arial"));
    QCOMPARE(splash->Check1->font().pointSize(), 9);
    QVERIFY(splash->Check1->font().bold());
    QCOMPARE(storedShowAgain(), QString("<missing>"));

    // Hidden, not destroyed.
    QVERIFY(splash);
    QVERIFY(splash->isHidden());
    // The splash was only hidden, so the test deletes it itself.
    delete splash;
}

void TestSplash::checkBoxStoresEveryClick_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ticked") << 1 << "1";
    QTest::newRow("ticked then unticked") << 2 << "0";
    QTest::newRow("ticked, unticked, ticked") << 3 << "1";
}

void TestSplash::checkBoxStoresEveryClick()
{
    QFETCH(int, clicks);
    QFETCH(QString, stored);
    fillFolder(pictureFolder(), {"picture.png:40x20"});
    FakeTime time;
    Splash splash(programFolder(), std::make_unique<FakeClock>(time));
    QStringList afterEachClick;
    time.duringPause = [&] {
        for (int i = 0; i < clicks; ++i) {
            // Clicks a point 8 pixels in from the left, at mid-height of the box.
            QTest::mouseClick(splash.Check1, Qt::LeftButton, {}, QPoint(8, splash.Check1->height() / 2));
            afterEachClick << storedShowAgain();
        }
    };
    splash.SplashShow();

    QCOMPARE(afterEachClick.size(), clicks);
    for (int i = 0; i < clicks; ++i)
        QCOMPARE(afterEachClick[i], QString(i % 2 == 0 ? "1" : "0"));
    QCOMPARE(storedShowAgain(), stored);

    // The stored choice decides the next start.
    FakeTime next;
    CountingSplash again(programFolder(), next);
    again.SplashShow();
    // A second start with a fresh clock pauses only if the last click left "0".
    QCOMPARE(next.passes > 0, stored == "0");
}

void TestSplash::pauseEndsOnTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("passes");
    // A step of 1000 reaches 4000 exactly on the fourth pass, and the pause ends there.
    QTest::newRow("four seconds") << 4.0 << qint64(1000) << qint64(4000) << 4;
    // Steps of 150 measure 150, 300 and 450. The first measure at or past 400 ends it after 3
    // passes.
    QTest::newRow("a fraction: until the first measure past it") << 0.4 << qint64(150) << qint64(450) << 3;
    // 399 is still short of 400, so time is measured again and the pause ends at 798 after 2
    // passes.
    QTest::newRow("a timer that fires early: measured again") << 0.4 << qint64(399) << qint64(798) << 2;
    QTest::newRow("nothing to wait") << 0.0 << qint64(100) << qint64(0) << 0;
}

void TestSplash::pauseEndsOnTime()
{
    QFETCH(double, seconds);
    QFETCH(qint64, step);
    QFETCH(qint64, elapsed);
    QFETCH(int, passes);

    FakeTime time;
    time.step = step;
    const qint64 start = time.now;
    Splash splash(programFolder(), std::make_unique<FakeClock>(time));
    bool served = false;
    // A zero-delay timer runs only if the pause processes events, so with no passes it stays
    // unserved.
    QTimer::singleShot(0, &splash, [&] { served = true; });
    splash.WaitSeconds(seconds);

    QCOMPARE(time.now - start, elapsed);
    QCOMPARE(time.passes, passes);
    // Pending events are handled during the pause.
    QCOMPARE(served, passes > 0);
}

void TestSplash::developmentRunPausesShorter_data()
{
    // "." is the temporary folder itself, the parent of the program folder.
    QTest::addColumn<QString>("cacheFolder"); // where a CMakeCache.txt lies; empty: nowhere
    QTest::addColumn<qint64>("pause");
    QTest::newRow("installed: 4 seconds") << QString() << qint64(4000);
    QTest::newRow("inside a build tree: 0.4 seconds") << "." << qint64(400);
    QTest::newRow("in the program's own folder") << "program" << qint64(400);
    QTest::newRow("below the program's folder does not count") << "program/x" << qint64(4000);
}

void TestSplash::developmentRunPausesShorter()
{
    QFETCH(QString, cacheFolder);
    QFETCH(qint64, pause);
    fillFolder(pictureFolder(), {"picture.png:40x20"});
    if (!cacheFolder.isEmpty()) {
        QDir().mkpath(m_dir->filePath(cacheFolder));
        QFile cache(QDir(m_dir->filePath(cacheFolder)).filePath("CMakeCache.txt"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
    }
    FakeTime time;
    const qint64 start = time.now;
    Splash splash(programFolder(), std::make_unique<FakeClock>(time));
    // IsDevelopmentRun must agree with the expected pause: true exactly when the pause is 400 ms.
    QCOMPARE(splash.IsDevelopmentRun(), pause == 400);
    splash.SplashShow();
    QCOMPARE(time.now - start, pause);

    // A program whose folder cannot be told counts as a development run.
    QVERIFY(Splash(QString()).IsDevelopmentRun());
}

void TestSplash::startUpWaitsForTheSplash()
{
    // A development run (CMakeCache.txt above the program) keeps the real pause at 0.4 seconds.
    fillFolder(pictureFolder(), {"picture.png:40x20"});
    // Opening for write creates an empty CMakeCache.txt in the program folder's parent.
    QFile cache(m_dir->filePath("CMakeCache.txt"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    // Records messages, and the test requires none to have been recorded at the end.
    RecordingMessages messages;
    WindowEvents windows;
    {
        // As the program wires it: start-up shows the splash window it is given.
        std::unique_ptr<Splash> splash;
        WizardOptions options;
        options.programFolder = programFolder();
        options.random = [] { return 0.5; };
        options.endProgram = [] {};
        // Builds the splash with its default clock, so this pause uses real time.
        options.splashShow = [&] {
            splash = std::make_unique<Splash>(programFolder());
            splash->SplashShow();
        };
        Wizard wizard(options);
        wizard.start();
        QVERIFY(splash);
        QVERIFY(splash->isHidden());
        // The splash is shown and hidden before Form1 appears, so start() waits through the whole
        // pause.
        QCOMPARE(windows.events, (QStringList{"Splash shown", "Splash hidden", "Form1 shown"}));
        // Hiding Form1 lets cleanup's check for visible windows pass.
        wizard.form1().hide();
    }
    QVERIFY(messages.entries.isEmpty());
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
