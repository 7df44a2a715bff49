#pragma once
// The root view of the window: the navigator at the bottom, the dialog layer above it and the overlay on top.
// Building it also sets the application's theme, locales and fonts.
#include "ui/SheetFree.h"
#include "shell/Navigator.h"

#include <QWidget>

class Navigator;
class DialogLayer;
class OverlayLayer;

class AppRoot : public SheetFree<QWidget> {
    Q_OBJECT
public:
    // pages: the route table; the first page is its home page.
    explicit AppRoot(PageFactory pages, QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }
    DialogLayer* dialogLayer() const { return dialogs_; }
    OverlayLayer* overlay() const { return overlay_; }

    // Theme (indigo), Chinese and English locales with Qt's own translations, the CJK font. Once per process.
    static void setupApplication();
    // The windows' icon, drawn on the spot (set after the first picture, which it would delay).
    static void setApplicationIcon();

private:
    Navigator* navigator_;
    DialogLayer* dialogs_;
    OverlayLayer* overlay_;
};

// Attaches a new AppRoot to view, filling it; the first page is the home page.
AppRoot* runAppRoot(QWidget* view, PageFactory pages);
