#include <QApplication>

#include <memory>

#include "shell/wizard.h"
#include "splash/splash.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Verallion"));
    // Closing a page ends the program explicitly; hiding the last visible page during a move must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // The splash window lives as long as the program, hidden once its pause is over.
    std::unique_ptr<Splash> splash;
    Wizard* shown = nullptr;
    WizardOptions options;
    options.splashShow = [&] {
        splash = std::make_unique<Splash>(shown->programFolder());
        splash->SplashShow();
    };
    Wizard wizard(options);
    shown = &wizard;
    wizard.start();
    if (wizard.ending())
        return 0;
    return QApplication::exec();
}
