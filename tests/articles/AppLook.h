#pragma once
// Checks of what the user sees: the application's font and style sheet for one test case, the ink a widget is
// drawn with, and whether a field's hint shows whole.
#include "ui/Style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

// For a test case's life the application's own font and style sheet, for checks of what the user sees.
struct AppLook {
    QFont font = QApplication::font();
    QString sheet = qApp->styleSheet();
    AppLook()
    {
        QFont f = font;
        f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
        f.setPixelSize(14);
        QApplication::setFont(f);
        qApp->setStyleSheet(st::applicationStyleSheet());
    }
    ~AppLook()
    {
        qApp->setStyleSheet(sheet);
        QApplication::setFont(font);
    }
};

// The lightest and darkest pixels inside a widget as drawn, its outer 3 pixels (border) left out, and whether
// some pixel is clearly of the accent's blue.
struct Ink {
    int darkest = 255;
    int lightest = 0;
    bool accent = false;
};
inline Ink inkOf(QWidget* w)
{
    const QImage img = w->grab().toImage();
    Ink ink;
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = 3; x < img.width() - 3; ++x) {
            const QColor c = img.pixelColor(x, y);
            ink.darkest = qMin(ink.darkest, c.lightness());
            ink.lightest = qMax(ink.lightest, c.lightness());
            ink.accent = ink.accent || (c.blue() - c.red() > 60 && c.lightness() < 200);
        }
    return ink;
}
// Whether the hint of a one-line field shows whole.
inline bool hintFits(QLineEdit* e)
{
    const QMargins m = e->textMargins();
    return e->fontMetrics().horizontalAdvance(e->placeholderText()) <= e->contentsRect().width() - m.left() - m.right() - 4;
}

