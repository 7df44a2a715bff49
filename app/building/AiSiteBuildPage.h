#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"

class AiSiteBuildPage : public Page {
    Q_OBJECT
public:
    explicit AiSiteBuildPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;

private:
    Json args_;
};
