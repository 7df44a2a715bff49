#pragma once
// Metrics and colours named by role, one source for every widget, painter and the application style sheet.
// Numbers used by one page only stay named constexpr values at the top of that page's file.
#include <QColor>
#include <QMargins>
#include <QString>

namespace st {

// --- Colours of text and surfaces ---
inline const QColor black{0, 0, 0};                 // titles of dialogs
inline const QColor black87{0, 0, 0, 0xDD};         // body text, page titles, outlined field text
inline const QColor black45{0, 0, 0, 0x73};         // hints and secondary lines
inline const QColor black26{0, 0, 0, 0x42};         // disabled text, empty-state icons
inline const QColor iconButtonHover{0, 0, 0, 20};   // the round tint under the mouse of an icon button
inline const QColor white{0xFF, 0xFF, 0xFF};        // page, sheet and card backgrounds
inline const QColor grey{0x9E, 0x9E, 0x9E};         // secondary buttons ("取消"), alert borders
inline const QColor greyDark{0x75, 0x75, 0x75};     // icon buttons, close icons
inline const QColor indigo{0x3F, 0x51, 0xB5};       // the primary colour: selection, focus, links
inline const QColor indigoAccent{0x53, 0x6D, 0xFE}; // primary buttons
inline const QColor red{0xF4, 0x43, 0x36};          // destructive buttons ("删除")
inline const QColor redAccent{0xFF, 0x52, 0x52};    // error borders of fields
inline const QColor cardBorder{0x42, 0x42, 0x42, 0x28}; // border of cards and framed boxes
inline const QColor cardShadow{0, 0, 0, 0x18};      // the soft line under a framed box
inline const QColor inputBorder{0, 0, 0, 70};       // outlined fields at rest (a 1-px line for the 0.5-px border)
inline const QColor inputBorderError{0xFF, 0x52, 0x52, 150}; // outlined fields holding an error, unfocused
inline const QColor divider{0xEE, 0xEE, 0xEE};      // the line under a page header
inline const QColor pressTint{0, 0, 0, 0x1F};       // text links while pressed
inline const QColor hoverTint{0, 0, 0, 0x0A};       // text links under the mouse

// --- The navigation rail and its sub-menu panel ---
inline const QColor railBg{0x30, 0x30, 0x30};          // the dark rail
inline const QColor railText{0xFF, 0xFF, 0xFF};        // the selected entry
inline const QColor railTextDim{255, 255, 255, 153};   // other entries, the account button, the admin link
inline const QColor railCaption{255, 255, 255, 138};   // the version label
inline const QColor railSelectedPill{255, 255, 255, 28}; // behind the selected entry's icon
inline const QColor railHoverPill{255, 255, 255, 14};  // behind an entry under the mouse
inline const QColor panelBg{0xF0, 0xF0, 0xF0};         // the sub-menu panel
inline const QColor rowSelectedBg{0xDD, 0xDD, 0xDD};   // the selected sub-menu row
inline const QColor rowHoverBg{0xE6, 0xE6, 0xE6};      // a sub-menu row under the mouse
inline const QColor rowText{0x61, 0x61, 0x61};         // sub-menu rows not selected
inline const QColor logoFrom{0x53, 0x6D, 0xFE};        // the built-in logo's gradient
inline const QColor logoTo{0x30, 0x3F, 0x9F};

// --- Masks: what darkens the window behind a layer ---
inline const QColor overlayMask{0, 0, 0, 0x80};   // behind the loading indicator and messages
inline const QColor overlayBox{0, 0, 0, 0xE6};    // the overlay's message box
inline const QColor dialogMask{0, 0, 0, 0x8A};    // black54, behind a simple dialog
inline const QColor alertMask{0, 0, 0, 0xDD};     // black87, behind an alert (confirmations, questions)
inline const QColor backButtonDark{0, 0, 0, 115}; // the round back button on pages of "开始"

// --- Metrics ---
inline constexpr int textSmall = 12;   // captions, the admin link
inline constexpr int textBody = 14;    // the application font and most fields
inline constexpr int textTitle = 18;   // page and dialog titles
inline constexpr int textLarge = 20;   // placeholder titles
inline constexpr int textHuge = 24;    // the login page's heading
inline constexpr int radius = 4;       // fields, buttons, sheets
inline constexpr int titleBarHeight = 25;  // the drawn title bar; reachable while the overlay is up
inline constexpr int railWidth = 70;
inline constexpr int panelWidth = 180;
inline constexpr int fadeMs = 200;     // the overlay's fade-out
inline constexpr int successMs = 2000; // a success message closes by itself after this
inline constexpr int pathMessageMs = 10000; // a success message naming a saved file's path stays this long
inline constexpr int alertEntranceMs = 400; // an alert slides in from the top
inline const QMargins dialogTitleInsets{25, 15, 5, 15}; // close button near the corner
inline const QMargins dialogContentInsets{25, 0, 25, 25};
inline const QMargins fieldPadding{10, 8, 10, 8};      // outlined fields of forms
inline const QMargins buttonPadding{8, 6, 8, 6};       // icon-and-label buttons of headers and bulk bars
inline constexpr int formLabelWidth = 70;  // the label column of a dialog's form rows
inline constexpr int pageSideInset = 25;   // left and right edge of page bodies, as of dialog content
inline constexpr int bottomBarHeight = 55; // a page's bulk or action bar (PageBottomBar)
inline constexpr int barSideInset = 15;    // left and right edge inside headers and bottom bars

// Gaps between the items of a layout, from close to loose.
inline constexpr int gapHair = 2;     // lines of one block (a title over its caption)
inline constexpr int gapIcon = 4;     // an icon and its label
inline constexpr int gapRow = 6;      // rows of a list, a strip and its count
inline constexpr int gapItem = 8;     // controls side by side in a row
inline constexpr int gap = 10;        // the usual gap: form rows, buttons of a row
inline constexpr int gapWide = 15;    // groups of a form, tiles of a grid
inline constexpr int gapSection = 20; // sections of a page or dialog

// The colour as a style sheet value: rgba(r, g, b, a).
QString css(const QColor& c);
// The application style sheet, with the colours above filled in. Installed once by the window frame.
QString applicationStyleSheet();

} // namespace st
