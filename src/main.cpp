#include <QApplication>

#include "shell/wizard.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Verallion"));
    // Closing a page ends the program explicitly; hiding the last visible page during a move must not.
    QApplication::setQuitOnLastWindowClosed(false);
    Wizard wizard;
    wizard.start();
    if (wizard.ending())
        return 0;
    return QApplication::exec();
}
