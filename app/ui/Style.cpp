#include "ui/Style.h"

#include "ui/FieldRoom.h"

#include <QStringList>

namespace st {

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

namespace {

// A filled button in one of the palette's colours; its hover and pressed shades are derived.
QString filledButtonRule(const QColor& c)
{
    return QStringLiteral("QPushButton[fill=\"%1\"]{background:%2;}"
                          "QPushButton[fill=\"%1\"]:hover{background:%3;}"
                          "QPushButton[fill=\"%1\"]:pressed{background:%4;}")
        .arg(c.name(), css(c), css(c.darker(112)), css(c.darker(125)));
}

} // namespace

QString applicationStyleSheet()
{
    QStringList rules;
    // Sheets: white with rounded corners; alerts add a grey border.
    rules << QStringLiteral("DialogSheet{background:white;border-radius:%1px;}").arg(radius);
    rules << QStringLiteral("AlertSheet{background:white;border:1px solid %1;border-radius:%2px;}")
                 .arg(css(grey))
                 .arg(radius);
    // Icon buttons: nothing but the glyph; the button draws its round tint under the mouse itself.
    rules << QStringLiteral("IconButton{border:none;padding:0;margin:0;background:transparent;}");
    // Obscured text shows a bullet of the text's own size, not the style's large disc.
    rules << QStringLiteral("QLineEdit{lineedit-password-character:8226;}");
    // Outlined fields; the error look follows the "error" property.
    const QString outlined = QStringLiteral("QLineEdit[outlined=\"true\"],QPlainTextEdit[outlined=\"true\"],"
                                            "QComboBox[outlined=\"true\"]");
    rules << QStringLiteral("%1{border:1px solid %2;border-radius:%3px;background:white;color:%4;}")
                 .arg(outlined, css(inputBorder))
                 .arg(radius)
                 .arg(css(black87));
    rules << QStringLiteral("QLineEdit[outlined=\"true\"]:focus,QPlainTextEdit[outlined=\"true\"]:focus,"
                            "QComboBox[outlined=\"true\"]:focus{border:1px solid %1;}")
                 .arg(css(indigo));
    rules << QStringLiteral("QLineEdit[outlined=\"true\"][error=\"true\"],QPlainTextEdit[outlined=\"true\"][error=\"true\"]"
                            "{border:1px solid %1;}")
                 .arg(css(inputBorderError));
    rules << QStringLiteral("QLineEdit[outlined=\"true\"][error=\"true\"]:focus,"
                            "QPlainTextEdit[outlined=\"true\"][error=\"true\"]:focus{border:1px solid %1;}")
                 .arg(css(redAccent));
    // Actions laid over a multi-line field: the scrolling text stays clear of them.
    rules << QStringLiteral("QPlainTextEdit[room=\"toolbar\"]{padding-top:%1px;}"
                            "QPlainTextEdit[room=\"endButton\"]{padding-right:%2px;}")
                 .arg(fieldToolbarHeight)
                 .arg(fieldEndButtonRoom);
    rules << QStringLiteral("QComboBox[outlined=\"true\"][empty=\"true\"]{color:%1;}").arg(css(black45));
    rules << QStringLiteral("QComboBox[outlined=\"true\"]{padding:8px 10px;}"
                            "QComboBox[outlined=\"true\"]::drop-down{subcontrol-origin:padding;"
                            "subcontrol-position:center right;width:24px;border:none;background:transparent;}");
    // The open list of a dropdown: framed rows of the form's height, the current one tinted.
    rules << QStringLiteral("QComboBox[outlined=\"true\"] QAbstractItemView{border:1px solid %1;background:white;"
                            "outline:0;padding:4px 0;}"
                            "QComboBox[outlined=\"true\"] QAbstractItemView::item{min-height:32px;padding-left:10px;"
                            "padding-right:10px;border:none;color:%2;}"
                            "QComboBox[outlined=\"true\"] QAbstractItemView::item:selected{background:rgba(63,81,181,40);"
                            "color:%2;}")
                 .arg(css(inputBorder), css(black87));
    // A multi-line field with a counter: the box carries the border, the editor inside only pads.
    rules << QStringLiteral("QFrame[role=\"multilineBox\"]{border:1px solid %1;border-radius:%2px;background:white;}"
                            "QFrame[role=\"multilineBox\"][error=\"true\"]{border-color:%3;}")
                 .arg(css(inputBorder))
                 .arg(radius)
                 .arg(css(redAccent));
    rules << QStringLiteral("QPlainTextEdit[boxed=\"true\"]{border:none;background:transparent;color:%1;}")
                 .arg(css(black87));
    // Small icon buttons laid over a card's corner: a dark square badge, or a round accent one.
    rules << QStringLiteral("QToolButton[badge=\"dark\"]{background:rgba(0,0,0,204);border:none;border-radius:3px;}"
                            "QToolButton[badge=\"round\"]{background:%1;border:none;border-radius:10px;}")
                 .arg(css(indigo));
    // Buttons: filled in a palette colour, or white with a thin border.
    rules << QStringLiteral("QPushButton[kind=\"filled\"]{color:white;border:none;border-radius:%1px;padding:8px 10px;}"
                            "QPushButton[kind=\"filled\"]:disabled{background:rgba(0,0,0,30);color:rgba(0,0,0,97);}")
                 .arg(radius);
    for (const QColor& c : {indigo, indigoAccent, grey, greyDark, red, redAccent})
        rules << filledButtonRule(c);
    rules << QStringLiteral("QPushButton[kind=\"secondary\"]{background:white;border:1px solid %1;border-radius:%2px;"
                            "padding:8px 10px;}"
                            "QPushButton[kind=\"secondary\"]:hover{background:rgba(63,81,181,14);}")
                 .arg(css(black26))
                 .arg(radius);
    rules << QStringLiteral("QPushButton[kind=\"login\"]{background:%1;color:white;border:none;border-radius:%2px;"
                            "padding:10px 0;}"
                            "QPushButton[kind=\"login\"]:hover{background:%3;}")
                 .arg(css(indigoAccent))
                 .arg(radius)
                 .arg(css(indigo));
    // The keyboard's focus is shown by the ring around the control (FocusRing), not the style's inner box.
    rules << QStringLiteral("QPushButton:focus,QToolButton:focus{outline:none;}");
    // Scroll bars: a dark handle on a light track, so the part that moves reads as the thing to grab. Opaque,
    // as 5 %, 40 % and 60 % black look on white: Qt blends a translucent fill this tall in slices on the thread
    // pool and waits for them, which on a busy machine made every scroll frame wait for pool threads.
    rules << QStringLiteral("QScrollBar:vertical{background:%1;width:14px;margin:0;border:none;}"
                            "QScrollBar:horizontal{background:%1;height:14px;margin:0;border:none;}"
                            "QScrollBar::handle:vertical{background:%2;min-height:30px;border-radius:4px;margin:3px;}"
                            "QScrollBar::handle:horizontal{background:%2;min-width:30px;border-radius:4px;margin:3px;}"
                            "QScrollBar::handle:hover,QScrollBar::handle:pressed{background:%3;}"
                            "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
                            "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
                 .arg(css(QColor(0xF2, 0xF2, 0xF2)), css(QColor(0x91, 0x91, 0x91)), css(QColor(0x61, 0x61, 0x61)));
    // On a black box (a server's log): the same steps in white, as 15 %, 40 % and 60 % white look on black.
    rules << QStringLiteral("QScrollBar[tone=\"dark\"]:vertical{background:%1;}"
                            "QScrollBar[tone=\"dark\"]::handle:vertical{background:%2;}"
                            "QScrollBar[tone=\"dark\"]::handle:hover,QScrollBar[tone=\"dark\"]::handle:pressed{background:%3;}")
                 .arg(css(QColor(0x26, 0x26, 0x26)), css(QColor(0x66, 0x66, 0x66)), css(QColor(0x99, 0x99, 0x99)));
    // Pickers and read-only documents inside dialogs.
    rules << QStringLiteral("QTreeWidget[role=\"picker\"]{border:none;}"
                            "QTreeWidget[role=\"picker\"]::item{height:32px;color:%1;}"
                            "QTreeWidget[role=\"picker\"]::item:hover{background:rgba(63,81,181,18);}"
                            "QTreeWidget[role=\"picker\"]::item:selected{background:rgba(63,81,181,40);color:%1;}")
                 .arg(css(black87));
    rules << QStringLiteral("QTextBrowser[role=\"document\"]{background:transparent;color:black;}");
    // A name laid over the lower edge of a picture, on a light band that keeps it readable.
    rules << QStringLiteral("QWidget[role=\"pictureNameBand\"]{background:rgba(255,255,255,215);}");
    // A one-line on/off switch drawn as an outlined button: accent border and text when on, grey when off.
    rules << QStringLiteral("QPushButton[kind=\"secondary\"][outline=\"on\"]{border:1px solid %1;color:%1;}"
                            "QPushButton[kind=\"secondary\"][outline=\"off\"]{border:1px solid %2;color:%2;}")
                 .arg(css(indigo), css(grey));
    // The grey rounded box that stands in for a picture not chosen yet.
    rules << QStringLiteral("QWidget[role=\"coverPlaceholder\"]{background:%1;border-radius:%2px;}")
                 .arg(css(QColor(0xF2, 0xF2, 0xF2)))
                 .arg(radius);
    // A menu button that is only its icon: no drop-down arrow drawn over it.
    rules << QStringLiteral("QToolButton[iconOnlyMenu=\"true\"]::menu-indicator{image:none;width:0px;}");
    return rules.join(QLatin1Char('\n'));
}

} // namespace st
