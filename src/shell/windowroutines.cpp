/*
 * Small window helpers for the pages: centring a window on its screen, and painting the
 * button-face colour onto a window and certain kinds of child. Also an exact-match search of a
 * list widget, and reading a Windows cursor file into a QCursor with its hot spot.
 */
#include "shell/windowroutines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QtEndian>

QColor FaceColor()
{
    return QApplication::palette().color(QPalette::Button);
}

void CenterForm(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    // Halves the spare room with integer division: a 600-pixel frame on a 1920-pixel screen
    // starting at x 0 goes to x 660.
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

namespace {

void paintFace(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, FaceColor());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

void ApplyFaceColor(QWidget* window)
{
    paintFace(window);
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (qobject_cast<QLabel*>(child) || qobject_cast<QGroupBox*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QRadioButton*>(child))
            paintFace(child);
    }
}

bool ListContains(const QListWidget* list, const QString& text)
{
    bool found = false;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            found = true;
    }
    return found;
}

std::optional<QCursor> LoadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // ICONDIR: reserved 0, type 2 (cursor), at least one entry whose planes/bit-count fields hold the
    // hot spot.
    if (bytes.size() < 22)
        return std::nullopt;
    // The 22-byte minimum is the 6-byte header plus one 16-byte entry; the hot spot is read at
    // offsets 10 and 12, inside that first entry.
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint16>(raw) != 0 || qFromLittleEndian<quint16>(raw + 2) != 2 ||
        qFromLittleEndian<quint16>(raw + 4) == 0)
        return std::nullopt;
    const int hotX = qFromLittleEndian<quint16>(raw + 10);
    const int hotY = qFromLittleEndian<quint16>(raw + 12);
    // Qt's ico reader decodes the picture, and a file it cannot read gives nothing even when the
    // header checks passed.
    const QImage image = QImage::fromData(bytes, "ico");
    if (image.isNull())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
