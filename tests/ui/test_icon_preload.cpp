// The icon font read ahead on a thread: the first icons drawn take its bytes and look as the font's text draws
// them. In a process of its own, so no icon was drawn before the read started.
#include "ui/IconCatalog.h"

#include <QtTest>
#include "support/IconChecks.h"
#include "support/TestMain.h"

class IconPreloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void preloadedIconsLookAsTheFontsText_data();
    void preloadedIconsLookAsTheFontsText();
    void aSecondPreloadChangesNothing();
};

void IconPreloadTest::initTestCase()
{
    icons::preloadFont();
    QTRY_VERIFY(icons::fontPreloadDone()); // so the first icon takes the read bytes, not the file
}

void IconPreloadTest::preloadedIconsLookAsTheFontsText_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("size");
    // The first row draws the first icon of the process: the one that takes the read bytes.
    QTest::newRow("close 24") << uint(icon::close) << 24;
    QTest::newRow("add 17") << uint(icon::add) << 17;
    QTest::newRow("widgets 40") << uint(icon::widgets) << 40;
}

void IconPreloadTest::preloadedIconsLookAsTheFontsText()
{
    QFETCH(uint, code);
    QFETCH(int, size);
    const int worst = iconcheck::worstDifferenceFromText(code, size);
    QVERIFY2(worst >= 0 && worst <= 8, qPrintable(QStringLiteral("alpha differs by up to %1").arg(worst)));
}

void IconPreloadTest::aSecondPreloadChangesNothing()
{
    const QImage before = icons::pixmap(icon::add, 24, Qt::black).toImage();
    icons::preloadFont();
    QCOMPARE(icons::pixmap(icon::add, 24, Qt::black).toImage(), before);
}

TV_TEST_MAIN(IconPreloadTest)
#include "test_icon_preload.moc"
