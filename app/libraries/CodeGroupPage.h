#pragma once
// "/code": the code groups as tiles; create, rename and delete groups, open one's codes, or search the codes of
// all groups.
#include "libraries/GroupGridPage.h"

class CodeGroupPage : public GroupGridPage {
    Q_OBJECT
public:
    explicit CodeGroupPage(QWidget* parent = nullptr);
};
