#pragma once
// The application's colours in one place, so every page uses the same greys, accents and card border.
#include <QColor>
#include <QString>

struct AppColors {
    // Border grey of cards: a dark grey at about 16 % opacity.
    static QColor cardBorder() { return QColor(0x42, 0x42, 0x42, 0x28); }
    static QColor black() { return QColor(0, 0, 0); }
    static QColor black87() { return QColor(0, 0, 0, 0xDD); }
    static QColor black45() { return QColor(0, 0, 0, 0x73); }
    static QColor black26() { return QColor(0, 0, 0, 0x42); }
    static QColor grey() { return QColor(0x9E, 0x9E, 0x9E); }
    static QColor greyDark() { return QColor(0x75, 0x75, 0x75); }
    static QColor indigo() { return QColor(0x3F, 0x51, 0xB5); }
    static QColor indigoAccent() { return QColor(0x53, 0x6D, 0xFE); }
    static QColor red() { return QColor(0xF4, 0x43, 0x36); }
    static QColor redAccent() { return QColor(0xFF, 0x52, 0x52); }
    static QColor white() { return QColor(0xFF, 0xFF, 0xFF); }
    static QColor mask() { return QColor(0, 0, 0, 0xDD); }

    // The colour as a style sheet value: rgba(r, g, b, a).
    static QString css(const QColor& c);
};
