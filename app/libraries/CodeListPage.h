#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"

class CodeListPage : public Page {
    Q_OBJECT
public:
    CodeListPage(Json group, QString keyword, QWidget* parent = nullptr);
    const Json& group() const { return group_; }
    const QString& keyword() const { return keyword_; }
    QString title() const override;

private:
    Json group_;
    QString keyword_;
};
