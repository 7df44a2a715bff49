#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"

class CdnAccountPage : public Page {
    Q_OBJECT
public:
    explicit CdnAccountPage(QWidget* parent = nullptr);
    QString title() const override;
};
