#pragma once
// "/code/link": the link groups, one tile per group id; a tile opens the group's editor.
#include "libraries/CodeTileListPage.h"

class LinkGroupPage : public CodeTileListPage {
    Q_OBJECT
public:
    explicit LinkGroupPage(QWidget* parent = nullptr);
};
