// Shared texts, buttons, cards, the empty placeholder, dropped file names and the icon catalogue.
#include "ui/Style.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FramedBox.h"
#include "ui/IconCatalog.h"
#include "ui/SharedButtons.h"
#include "ui/SelectableText.h"
#include "ui/SharedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QLabel>
#include <QRawFont>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include "support/IconChecks.h"
#include "support/TestMain.h"

// Exercises the shared widgets and text helpers by building them at fixed sizes and reading back
// their state, their drawn lines or their grabbed pixels. QtTest runs the private slots in the
// order they are declared, and a slot ending in _data supplies the rows for the slot it is named
// after. The slots keep no members, so what they share is the application object: the two that
// replace its style sheet put the old one back through a scope guard. Tests that click, or that
// read geometry set by a layout, first show the window and wait until it is exposed.
class SharedViewsTest : public QObject {
    Q_OBJECT
private slots:
    void everyIconHasAGlyphInTheFont();
    void unknownIconIsEmpty();
    void iconsLookAsTheFontsTextDrawsThem_data();
    void iconsLookAsTheFontsTextDrawsThem();
    void wrapAnywhereMarksEveryBoundary();
    void wrapAnywhereBreaksLongWordsAtAnyCharacter();
    void plainTextLineLimit_data();
    void plainTextLineLimit();
    void boldTextDefaultsToOneLine();
    void tappableTextRunsItsAction();
    void selectableTextGrowsToItsLimitThenScrolls();
    void iconButtonSize_data();
    void iconButtonSize();
    void iconButtonTintsItsRoundUnderTheMouse();
    void droppedFileName_data();
    void droppedFileName();
    void framedBoxWithoutPaddingHoldsChildAgainstBorder();
    void framedBoxSelectedBorder();
    void emptyPlaceholderShowsTitleAndSubtitle();
    void cardBorderColour();
    void paintedWidgetsSkipTheApplicationSheetOnly();
};

void SharedViewsTest::everyIconHasAGlyphInTheFont()
{
    // Checked first, because with no family loaded the raw font below would not be the icon font
    // and the glyph checks would mean nothing.
    QVERIFY2(!icons::fontFamily().isEmpty(), "icon font not loaded");
    const QRawFont raw = QRawFont::fromFont(icons::font(24));
    const std::uint32_t codes[] = {icon::arrowDropDown, icon::arrowDropUp, icon::maximize, icon::close, icon::restore,
                                   icon::done, icon::errorOutline, icon::infoOutline, icon::logout, icon::remove,
                                   icon::store, icon::web, icon::eventNote, icon::lockPerson, icon::keyboardArrowDown,
                                   icon::widgets, icon::add, icon::adjust, icon::article, icon::chevronLeft, icon::lock,
                                   icon::edit, icon::search};
    for (std::uint32_t code : codes) {
        const icons::Entry* e = icons::find(code);
        QVERIFY2(e, qPrintable(QString::number(code, 16)));
        QVERIFY2(raw.supportsCharacter(char32_t(e->glyph)), e->name);
        // A drawn icon leaves ink: the font really has the glyph.
        const QImage img = icons::pixmap(code, 24, Qt::black).toImage();
        // Both loop conditions test ink, so the scan ends at the first pixel that is not fully
        // transparent; a blank pixmap is read to the end and fails.
        bool ink = false;
        for (int y = 0; y < img.height() && !ink; ++y)
            for (int x = 0; x < img.width() && !ink; ++x)
                ink = qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(ink, e->name);
    }
}

void SharedViewsTest::unknownIconIsEmpty()
{
    // A code missing from the catalogue gives an empty string from glyph and null from find, so
    // callers have to test the result of find before using it.
    QVERIFY(icons::glyph(0x1234).isEmpty());
    QVERIFY(!icons::find(0x1234));
    QCOMPARE(icons::glyph(icon::close), QString(QChar(0xE5CD)));
}

void SharedViewsTest::wrapAnywhereMarksEveryBoundary()
{
    const QChar z(0x200B);
    // There is a mark before the first character and after each one, so three characters carry
    // four marks.
    QCOMPARE(insertWrapPoints("abc"), QString(z) + "a" + z + "b" + z + "c" + z);
    TextView* v = buildWrapAnywhereText("abc");
    // The view's text still contains the zero-width marks; they have to be stripped before
    // comparing with what the caller passed in.
    QString visible = v->text();
    visible.remove(z);
    QCOMPARE(visible, QString("abc"));
    QCOMPARE(v->font().pixelSize(), 12);
    QCOMPARE(v->color(), st::grey);
    // A character outside the basic plane stays whole.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    // This emoji is two UTF-16 units, a surrogate pair. Marks go around the pair, two in all; one
    // placed between the halves would break the character.
    QCOMPARE(insertWrapPoints(emoji), QString(z) + emoji + z);
    delete v;
}

void SharedViewsTest::wrapAnywhereBreaksLongWordsAtAnyCharacter()
{
    const QString path = "/var/www/vhosts/example.com/httpdocs/wp-content/uploads/2026/06/very-long-file-name.png";
    std::unique_ptr<TextView> v(buildWrapAnywhereText(path));
    // The view is never shown: drawnLines works from the widget's current width, so the resize is
    // enough to set the wrapping.
    v->resize(120, 400);
    const QStringList lines = v->drawnLines();
    QVERIFY(lines.size() > 3);
    QFontMetrics fm(v->font());
    for (const QString& l : lines)
        QVERIFY2(fm.horizontalAdvance(l) <= 120, qPrintable(l));
    // Joining the lines and dropping the marks must give the path back exactly, which proves that
    // wrapping neither loses, repeats nor elides a character.
    QString joined = lines.join(QString());
    joined.remove(QChar(0x200B));
    QCOMPARE(joined, path);
}

void SharedViewsTest::plainTextLineLimit_data()
{
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("expectLines");
    QTest::addColumn<bool>("elided");
    // An expected count of -1 means no exact number: the test then only asks for more than three
    // lines.
    QTest::newRow("0 wraps freely") << 0 << -1 << false;
    QTest::newRow("1 cuts one line") << 1 << 1 << true;
    QTest::newRow("2 cuts after two") << 2 << 2 << true;
}

void SharedViewsTest::plainTextLineLimit()
{
    QFETCH(int, maxLines);
    QFETCH(int, expectLines);
    QFETCH(bool, elided);
    // Ten characters repeated twelve times make 120. At 14 pixels a full-width character takes
    // about 14, so some ten fit in 150 pixels and the text needs far more than two lines.
    const QString text = QString("服务器名称很长很长 ").repeated(12);
    std::unique_ptr<TextView> v(buildPlainText(text, {.maxLines = maxLines}));
    v->resize(150, 500);
    const QStringList lines = v->drawnLines();
    if (expectLines < 0)
        QVERIFY(lines.size() > 3);
    else
        QCOMPARE(lines.size(), expectLines);
    QCOMPARE(v->isElided(), elided);
    // The ellipsis belongs at the end of the last line kept, not on a line of its own, so the line
    // count above already includes it.
    if (elided)
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
    QCOMPARE(v->font().pixelSize(), 14);
}

void SharedViewsTest::boldTextDefaultsToOneLine()
{
    // No options are passed, so the limit of one line comes from the builder's own default; a
    // hundred characters cannot fit the 100 pixels set below.
    std::unique_ptr<TextView> v(buildBoldText(QString("很长的标题").repeated(20)));
    QCOMPARE(v->maxLines(), 1);
    QCOMPARE(v->font().weight(), QFont::Bold);
    QCOMPARE(v->color(), st::black87);
    v->resize(100, 100);
    QCOMPARE(v->drawnLines().size(), 1);
    QVERIFY(v->isElided());
}

void SharedViewsTest::tappableTextRunsItsAction()
{
    // Declared before host, so the counter outlives the widgets whose callbacks hold a reference
    // to it.
    int taps = 0;
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    TextView* t = buildPlainText("查看", {.onTap = [&] { ++taps; }});
    TextView* plain = buildPlainText("静态");
    TextView* wrap = buildWrapAnywhereText("abc", {.onTap = [&] { ++taps; }});
    lay->addWidget(t);
    lay->addWidget(plain);
    lay->addWidget(wrap);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTest::mouseClick(t, Qt::LeftButton);
    QTest::mouseClick(plain, Qt::LeftButton);
    QTest::mouseClick(wrap, Qt::LeftButton);
    // Three clicks give two taps: the plain text has no action and must swallow or ignore its
    // click without touching the counter.
    QCOMPARE(taps, 2);
    QVERIFY(!plain->isTappable());
}

void SharedViewsTest::iconButtonSize_data()
{
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expect");
    // A 0 in either input column means the option is left unset. An icon size of 16 gives 17,
    // nothing set gives 25, and an explicit size of 30 is taken as it is, even with an icon size
    // beside it.
    QTest::newRow("own size 16 -> 17") << 16 << 0 << 17;
    QTest::newRow("no own size -> 25") << 0 << 0 << 25;
    QTest::newRow("explicit size wins") << 16 << 30 << 30;
}

void SharedViewsTest::iconButtonSize()
{
    QFETCH(int, iconSize);
    QFETCH(int, size);
    QFETCH(int, expect);
    IconButtonOptions o;
    // The option is assigned only for a non-zero row, so that the "not set" cases really run on
    // the defaults instead of on a size of 0.
    if (iconSize)
        o.iconSize = iconSize;
    if (size)
        o.size = size;
    int clicks = 0;
    std::unique_ptr<IconButton> b(buildIconButton(icon::add, [&] { ++clicks; }, o));
    QCOMPARE(b->iconPixelSize(), expect);
    QCOMPARE(b->iconSize(), QSize(expect, expect));
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.get()));
    QTest::mouseClick(b.get(), Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void SharedViewsTest::iconButtonTintsItsRoundUnderTheMouse()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(st::applicationStyleSheet());
    // A failed check returns from the slot at once; the guard still restores the sheet then, so
    // later tests do not inherit it.
    auto restore = qScopeGuard([&] { qApp->setStyleSheet(sheet); });
    QWidget holder;
    // The holder paints plain white, so a grey value of 255 means the button drew nothing at that
    // point.
    holder.setAutoFillBackground(true);
    QPalette pal = holder.palette();
    pal.setColor(QPalette::Window, Qt::white);
    holder.setPalette(pal);
    holder.resize(60, 60);
    // Small and large: every size is round.
    for (const int size : {21, 25, 40, 70}) {
        std::unique_ptr<IconButton> b(buildIconButton(icon::add, {}, {.size = size}));
        // setParent hides a widget, so show has to come after it. The button is destroyed at the
        // end of each pass, before the holder, and takes itself out of the holder's children, so
        // it is not deleted twice.
        b->setParent(&holder);
        holder.resize(size + 10, size + 10);
        b->move(5, 5);
        b->show();
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Each call renders the holder afresh, so a changed attribute shows without an update. The
        // point is in button coordinates and is shifted by the button's position: for size 21,
        // inside is (10, 1) and the pixel read is (15, 6).
        const auto shade = [&](QPoint at) { return qGray(holder.grab().toImage().pixel(b->pos() + at)); };
        const QPoint inside(size / 2, 1); // inside the round, above the glyph
        const QPoint corner(0, 0);
        b->setAttribute(Qt::WA_UnderMouse, false); // wherever an earlier test left the pointer
        QCOMPARE(shade(inside), 255);
        // Setting the attribute stands in for hovering, which keeps the test independent of the
        // real pointer.
        b->setAttribute(Qt::WA_UnderMouse, true);
        QVERIFY2(shade(inside) < 250, qPrintable(QString::number(size)));
        QCOMPARE(shade(corner), 255); // round, not square
        // The under-mouse attribute is still set here, so this shows that a disabled button drops
        // its tint even while hovered.
        b->setEnabled(false);
        QCOMPARE(shade(inside), 255);
    }
    // A badge's background is the sheet's, the same under the mouse: no tint under it shows through.
    for (const char* badge : {"dark", "round"}) {
        std::unique_ptr<IconButton> b(buildIconButton(icon::add, {}, {.size = 20}));
        // Set before the button is first shown, so that the sheet's rules see the property when
        // the widget is polished.
        b->setProperty("badge", QString::fromLatin1(badge));
        b->setParent(&holder);
        b->move(5, 5);
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        b->setAttribute(Qt::WA_UnderMouse, false);
        const QImage away = holder.grab().toImage();
        b->setAttribute(Qt::WA_UnderMouse, true);
        // Compares the whole picture, not one pixel: hovering may not change anything around the
        // badge either.
        QCOMPARE(holder.grab().toImage(), away);
    }
}

void SharedViewsTest::droppedFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows") << "C:\\Users\\me\\sites.xlsx" << "sites.xlsx";
    QTest::newRow("linux") << "/home/me/导入/sites.csv" << "sites.csv";
    // Both separators count whatever the platform, and the last of either kind wins: here that is
    // the backslash before a.txt.
    QTest::newRow("mixed") << "/mnt/c\\dir\\a.txt" << "a.txt";
    QTest::newRow("no separator") << "sites.csv" << "sites.csv";
    // Nothing follows the last separator, so the name is empty; the directory's own name is not
    // used instead.
    QTest::newRow("trailing separator") << "/home/me/" << "";
}

void SharedViewsTest::droppedFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(getDroppedFileName(path), name);
}

void SharedViewsTest::framedBoxWithoutPaddingHoldsChildAgainstBorder()
{
    auto* child = new QLabel("内容");
    FramedBox box(child);
    box.resize(200, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The border takes no room in the layout: with no padding the child covers the full 200 by 80,
    // border strip included.
    QCOMPARE(child->geometry(), box.rect());
    auto* padded = new QLabel("内容");
    FramedBox box2(padded, {.padding = QMargins(10, 5, 10, 5)});
    box2.resize(200, 80);
    box2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box2));
    // Padding alone moves the child in: it sits at (10, 5) and measures 180 by 70.
    QCOMPARE(padded->geometry(), box2.rect().marginsRemoved(QMargins(10, 5, 10, 5)));
}

void SharedViewsTest::framedBoxSelectedBorder()
{
    FramedBox box(new QLabel("x"), {.borderWidth = 1.8, .selected = true});
    QCOMPARE(box.borderColor(), st::indigoAccent);
    QCOMPARE(box.borderWidth(), 1.8);
    box.setSelected(false);
    QCOMPARE(box.borderColor(), st::cardBorder);
    // The border is drawn over the child: its pixels at the edge are the border's, not the child's.
    auto* fill = new QWidget;
    fill->setAutoFillBackground(true);
    QPalette pal = fill->palette();
    pal.setColor(QPalette::Window, Qt::green);
    fill->setPalette(pal);
    // Selected on purpose: the ordinary card border has an alpha of 40, and over pure green it
    // would leave the green channel near 225, above the limit checked below.
    FramedBox card(fill, {.borderWidth = 2, .selected = true});
    card.resize(100, 60);
    const QImage img = card.grab().toImage();
    // The middle of the top row lies on the border and well away from the corners. If the child
    // were painted last, green would read 255.
    const QColor edge = img.pixelColor(img.width() / 2, 0);
    QVERIFY2(edge.green() < 200, qPrintable(edge.name()));
}

void SharedViewsTest::emptyPlaceholderShowsTitleAndSubtitle()
{
    EmptyPlaceholder a("您还没有添加服务器", "请点击右上角的\"+\"，添加服务器！");
    QCOMPARE(a.title(), QString("您还没有添加服务器"));
    QCOMPARE(a.subtitle(), QString("请点击右上角的\"+\"，添加服务器！"));
    QVERIFY(a.findChild<QLabel*>(icons::objectNameFor(icon::eventNote)));
    EmptyPlaceholder b("您还没有添加密钥对");
    QVERIFY(b.subtitle().isEmpty());
    // Without a subtitle its text view is not created at all, so no blank line takes up space
    // under the title.
    QVERIFY(!b.findChild<TextView*>("emptySubtitle"));
}

void SharedViewsTest::cardBorderColour()
{
    const QColor c = st::cardBorder;
    QCOMPARE(c.alpha(), 0x28);
    QCOMPARE(c.red(), 0x42);
    QCOMPARE(c.green(), 0x42);
    QCOMPARE(c.blue(), 0x42);
    // The css form writes alpha as a whole number from 0 to 255, like the colours: 0x28 becomes 40
    // and 0x42 becomes 66.
    QCOMPARE(st::css(c), QString("rgba(66,66,66,40)"));
}

void SharedViewsTest::iconsLookAsTheFontsTextDrawsThem_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("size");
    // The cast matches the uint column; QtTest requires a row's value to have exactly the type its
    // column was declared with.
    QTest::newRow("rail 24") << uint(icon::widgets) << 24;
    QTest::newRow("lock 25") << uint(icon::lockPerson) << 25;
    QTest::newRow("close 16") << uint(icon::close) << 16;
    QTest::newRow("store 48") << uint(icon::store) << 48;
    QTest::newRow("info 14") << uint(icon::infoOutline) << 14;
    QTest::newRow("server action 21") << uint(icon::deleteIcon) << 21;
}

void SharedViewsTest::iconsLookAsTheFontsTextDrawsThem()
{
    // Icons are drawn by glyph index, without text shaping; they must sit where the font's text put them.
    QFETCH(uint, code);
    QFETCH(int, size);
    const int worst = iconcheck::worstDifferenceFromText(code, size);
    // A negative result fails as well as a large one; up to 8 of 255 alpha levels is accepted as a
    // rendering difference.
    QVERIFY2(worst >= 0 && worst <= 8, qPrintable(QStringLiteral("alpha differs by up to %1").arg(worst)));
}

void SharedViewsTest::paintedWidgetsSkipTheApplicationSheetOnly()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(st::applicationStyleSheet());
    auto restore = qScopeGuard([&] { qApp->setStyleSheet(sheet); });

    QWidget holder;
    auto* lay = new QVBoxLayout(&holder);
    auto* text = new TextView(QStringLiteral("文字"));
    auto* box = new FramedBox(new QLabel("x"));
    auto* button = new QPushButton(QStringLiteral("确定"));
    button->setProperty("kind", QStringLiteral("filled"));
    // A sheet of a parent's own still styles the painted widgets under it.
    auto* local = new QWidget;
    // The rule matches by class name and has to reach the box through its parent, as the box gets
    // no sheet itself.
    local->setStyleSheet(QStringLiteral("FramedBox{min-height:77px;}"));
    auto* styledBox = new FramedBox(new QLabel("y"), {}, local);
    for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(box), static_cast<QWidget*>(button), local})
        lay->addWidget(w);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));

    // Polishing is where a style sheet takes hold of a widget, so this comes first: without it,
    // the missing attribute below could just mean that polishing had not happened yet.
    for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(box), static_cast<QWidget*>(button),
                       static_cast<QWidget*>(styledBox)})
        QVERIFY2(w->testAttribute(Qt::WA_WState_Polished), w->metaObject()->className());
    // Under the application's sheet alone the painted ones never reach it; ordinary widgets still do.
    QVERIFY(!text->testAttribute(Qt::WA_StyleSheet));
    QVERIFY(!box->testAttribute(Qt::WA_StyleSheet));
    QVERIFY(button->testAttribute(Qt::WA_StyleSheet));
    QVERIFY(styledBox->testAttribute(Qt::WA_StyleSheet));
    // The attribute alone would not prove that the rule was applied; the height of 77 comes from
    // the parent's sheet.
    QCOMPARE(styledBox->minimumHeight(), 77);
}

void SharedViewsTest::selectableTextGrowsToItsLimitThenScrolls()
{
    QWidget holder;
    auto* lay = new QVBoxLayout(&holder);
    // Without margins the text gets the holder's full 200 pixels, the same width the height is
    // asked for below.
    lay->setContentsMargins(0, 0, 0, 0);
    auto* t = new SelectableText(QStringLiteral("短消息"));
    t->setMaxLines(3);
    lay->addWidget(t);
    // The stretch takes the spare height, so the text's height is what it asks for rather than the
    // whole holder.
    lay->addStretch(1);
    holder.resize(200, 400);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    const int line = QFontMetrics(t->document()->defaultFont()).lineSpacing();
    // Short: one line tall, asks only for its own width.
    QVERIFY(t->heightForWidth(200) < 2 * line);
    QVERIFY(t->sizeHint().width() < 200);
    // A run with no word break wraps anywhere; the height stops at three lines and the rest scrolls.
    t->setText(QString(500, QLatin1Char('x')));
    // Counts the lines laid out, not the ones visible, so it goes past the limit of three. Layout
    // may follow the text change later, hence the retrying checks.
    QTRY_VERIFY(t->laidOutLines() > 3);
    QTRY_VERIFY(t->height() >= 3 * line);
    // The 4 pixels leave room for rounding and small margins, yet are too few for a fourth line to
    // fit.
    QVERIFY(t->height() <= 3 * line + 4);
    QTRY_VERIFY(t->verticalScrollBar()->maximum() > 0);
    // The preferred width is capped too: 500 characters without a break may not ask for a window
    // as wide as the whole run.
    QVERIFY(t->sizeHint().width() <= 460);
    // Read-only but selectable.
    QVERIFY(t->isReadOnly());
    QVERIFY(t->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(t->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

TV_TEST_MAIN(SharedViewsTest)
#include "test_shared_views.moc"
