#pragma once

#include <QString>

// The password typed on the terminal after a prompt on standard error, without echo. Only where standard
// input is a terminal: a password is never read from a pipe or a file. False, with the reason in error, where
// none could be read. Ctrl+C while it waits gives the terminal its echo back and ends the program (130).
bool AskPassword(const QString& prompt, QString& password, QString& error);
