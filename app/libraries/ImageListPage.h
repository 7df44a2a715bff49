#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"

class ImageListPage : public Page {
    Q_OBJECT
public:
    ImageListPage(Json album, QString keyword, QWidget* parent = nullptr);
    const Json& album() const { return album_; }
    const QString& keyword() const { return keyword_; }
    QString title() const override;

private:
    Json album_;
    QString keyword_;
};
