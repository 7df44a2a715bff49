#pragma once
// "/code/web": the ad codes by name; a tile opens the code's editor.
#include "libraries/CodeTileListPage.h"

class AdCodePage : public CodeTileListPage {
    Q_OBJECT
public:
    explicit AdCodePage(QWidget* parent = nullptr);
};
