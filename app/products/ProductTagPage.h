#pragma once
// "/product/tag": every product tag as a chip; a chip opens the product list for that tag.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class QScrollArea;

class ProductTagPage : public Page {
    Q_OBJECT
public:
    explicit ProductTagPage(QWidget* parent = nullptr);
    QString title() const override;

    QCoro::Task<> loadProductTags();
    const Json& tags() const { return state_.tags; }
    QList<QWidget*> chips() const;

private:
    struct State {
        Json tags = Json::array();
    };
    void render() override;

    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* flow_ = nullptr;
};
