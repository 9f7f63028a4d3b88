#pragma once

#include <optional>

#include <QColor>
#include <QCursor>
#include <QString>

class QListWidget;
class QWidget;

// Lengths in the page layouts are twips: 15 to a pixel.
constexpr int Twips(int twips)
{
    return (twips + 7) / 15;
}

// The system's button-face colour.
QColor FaceColor();

// Places the window in the middle of its screen, by its outer size; a window larger than the screen gets
// negative coordinates.
void CenterForm(QWidget* window);

// Gives the window and each of its labels, frames, check boxes and option buttons the face colour; text
// fields, lists, push buttons, grids and pictures keep theirs.
void ApplyFaceColor(QWidget* window);

// True when at least one item equals the text exactly (case-sensitive).
bool ListContains(const QListWidget* list, const QString& text);

// A cursor from a Windows cursor file (.cur) with the hot spot the file names; nothing when the file is
// missing or is not a cursor.
std::optional<QCursor> LoadCursorFile(const QString& path);
