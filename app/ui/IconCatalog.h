#pragma once
// Icons by the code points the screens are described with, drawn from the Material Icons font that Debian ships
// (fonts-material-design-icons-iconfont). The font's own code points differ, so every icon goes through this table.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace icon {
constexpr std::uint32_t arrowDropDown = 0xE098;
constexpr std::uint32_t arrowDropUp = 0xE09A;
constexpr std::uint32_t maximize = 0xE158; // check_box_outline_blank
constexpr std::uint32_t close = 0xE16A;
constexpr std::uint32_t restore = 0xE190; // content_copy
constexpr std::uint32_t done = 0xE1F6;
constexpr std::uint32_t errorOutline = 0xE238;
constexpr std::uint32_t infoOutline = 0xE33D;
constexpr std::uint32_t logout = 0xE3B3;
constexpr std::uint32_t remove = 0xE516;
constexpr std::uint32_t store = 0xF01E0;
constexpr std::uint32_t web = 0xF02B3;
constexpr std::uint32_t eventNote = 0xF02E;
constexpr std::uint32_t lockPerson = 0xF07A8;
constexpr std::uint32_t keyboardArrowDown = 0xF13D;
constexpr std::uint32_t widgets = 0xF4C7;
constexpr std::uint32_t add = 0xF537;
constexpr std::uint32_t adjust = 0xF53F;
constexpr std::uint32_t article = 0xF580;
constexpr std::uint32_t chevronLeft = 0xF63A;
constexpr std::uint32_t lock = 0xF889;
constexpr std::uint32_t warning = 0xE002; // the mark of an alert of the warning type
constexpr std::uint32_t edit = 0xE3C9;
constexpr std::uint32_t moreHoriz = 0xE5D3;
constexpr std::uint32_t search = 0xE8B6;
constexpr std::uint32_t download = 0xE2C4;
// Library pages: the font's own code points, as the screens name none.
constexpr std::uint32_t deleteIcon = 0xE872;
constexpr std::uint32_t save = 0xE161;
constexpr std::uint32_t addPhoto = 0xE43E;
constexpr std::uint32_t imageIcon = 0xE3F4;
// The server rows' actions, by the font's own code points.
constexpr std::uint32_t vpnKey = 0xE0DA;
constexpr std::uint32_t dashboard = 0xE871;
constexpr std::uint32_t security = 0xE32A;
constexpr std::uint32_t refresh = 0xE5D5;
constexpr std::uint32_t chevronRight = 0xE5CC;
constexpr std::uint32_t removeCircle = 0xE15D;
constexpr std::uint32_t upload = 0xE2C3;
constexpr std::uint32_t listBulleted = 0xE22B;
constexpr std::uint32_t history = 0xE889;
constexpr std::uint32_t visibility = 0xE8F4;
constexpr std::uint32_t autorenew = 0xE863;
} // namespace icon

namespace icons {

struct Entry {
    std::uint32_t code;      // as the screens name it
    std::uint32_t glyph;     // in the Debian font
    const char* name;        // the font's ligature name
    bool mirrorInRtl;        // flipped in right-to-left text
};

// The entry of a code point; nullptr for one the catalogue does not hold.
const Entry* find(std::uint32_t code);
// The glyph as text for the icon font; empty for an unknown code point.
QString glyph(std::uint32_t code);
// Loads the font once (from the resources, else the system folder); the family name, empty when none loaded.
QString fontFamily();
QFont font(int pixelSize);
// Starts reading the icon font's file on a thread of its own, so the first icon drawn does not wait for the read.
// Once per process, with an application object; returns at once. The first icon takes the bytes when the read has
// ended, and reads the file itself otherwise (as it does without a preload).
void preloadFont();
// True once a started preload has read the file.
bool fontPreloadDone();
// The icon drawn at size x size logical pixels; mirrored when asked and the icon follows text direction.
QPixmap pixmap(std::uint32_t code, int size, const QColor& color, bool rightToLeft = false);
QIcon qicon(std::uint32_t code, int size, const QColor& color);
// A label showing the icon; its objectName carries the code point as "icon-0xE516" so tests can read it.
QLabel* label(std::uint32_t code, int size, const QColor& color, QWidget* parent = nullptr);
// "icon-0xE516": the name tests and style sheets use for an icon widget.
QString objectNameFor(std::uint32_t code);

} // namespace icons
