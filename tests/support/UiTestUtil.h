#pragma once
// Typing any text (CJK included) into a widget as key events, which QTest::keyClicks cannot do.
#include "ui/Overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QtTest>

namespace uitest {

inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(w, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// Taps the overlay's message away and waits until its fade has finished.
inline bool dismissOverlay()
{
    if (!OverlayLayer::currentForm().isEmpty() && OverlayLayer::currentForm() != QLatin1String("loading")
        && OverlayLayer::current())
        QTest::mouseClick(OverlayLayer::current(), Qt::LeftButton);
    return QTest::qWaitFor([] { return !isOverlayShowing(); }, 3000);
}

} // namespace uitest
