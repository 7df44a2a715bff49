#pragma once
// "批量发布商品": queues one task that publishes the chosen products to the ticked websites, each with its own
// price rule (an amount added to the base price, a factor applied to it).
#include "products/ProductChoice.h"
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class KeyedRows;
class EmptyPlaceholder;
class QPushButton;

class ProductPublishDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct Rule {
        std::int64_t siteId = 0;
        bool check = false;
        QString diff; // as typed; empty: 0
        QString rate; // as typed; empty: 1
    };
    explicit ProductPublishDialog(ProductChoice choice, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> submitProductPublish();
    const Json& sites() const { return sites_; }
    const std::vector<Rule>& rules() const { return rules_; }
    QList<QWidget*> siteCards() const;

    // The price item of a rule ("7-5-1.2"), or nullopt with the message when a field is not a valid number.
    static std::optional<QString> priceItem(const Rule& rule, QString* error = nullptr);

private:
    Rule& ruleFor(std::int64_t siteId);
    void render();
    friend class PublishSiteCard;

    ProductChoice choice_;
    Json sites_ = Json::array();
    std::vector<Rule> rules_; // in the order the cards were first built
    bool submitting_ = false;
    EmptyPlaceholder* empty_ = nullptr;
    QWidget* list_ = nullptr;
    KeyedRows* grid_ = nullptr;
    QPushButton* submit_ = nullptr;
};

QCoro::Task<std::optional<Json>> showProductPublishDialog(QWidget* owner, const ProductChoice& choice);
