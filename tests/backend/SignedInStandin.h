#pragma once
// The signed-in stand-in of SignedInBackend.h, with what the page tests on it use to drive the window.
#include "SignedInBackend.h"
#include "support/PageFixture.h"
#include "support/UiTestUtil.h"
#include "ui/FormTextField.h"

#include <QtTest>

namespace standintest {

using uitest::typeInto;

// The visible widget with the "role" property, or nullptr.
inline QWidget* byRole(QWidget* root, const char* role)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && w->property("role").toString() == QLatin1String(role))
            return w;
    return nullptr;
}

inline void tap(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// With E2E_SHOTS_DIR set, what the window shows, to look at (not for checking).
inline void snapshot(signin::Window& window, const QString& name, int settleMs = 400)
{
    const QString dir = qEnvironmentVariable("E2E_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(settleMs);
    window.root->grab().save(dir + "/" + name + ".png");
}

} // namespace standintest
