#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"

class CodeGroupPage : public Page {
    Q_OBJECT
public:
    explicit CodeGroupPage(QWidget* parent = nullptr);
    QString title() const override;
};
