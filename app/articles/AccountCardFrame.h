#pragma once
// What the cards of AI accounts share (the service page's cards, the site builder's picker tiles): a framed card
// that keeps its record, hands it to the card's icon buttons, and lays the set-up cover over its whole face while
// the account is not set up; a tap on the cover sets it up.
#include "core/Json.h"
#include "ui/FramedBox.h"

#include <cstdint>
#include <functional>

class AccountSetUpCover;
class IconButton;
struct IconButtonOptions;

class AccountCardFrame : public FramedBox {
public:
    using Action = std::function<void(const Json&)>;
    AccountCardFrame(Action setUp, const QMargins& padding);
    const Json& record() const { return record_; }

protected:
    // An icon button that hands the card's record to `action`, with the "role" property tests find it by.
    IconButton* recordButton(std::uint32_t icon, Action action, const IconButtonOptions& options, const char* role);
    // Keeps the record; the cover, named after the service, shows unless the account is set up.
    void keepRecord(const Json& record, const QString& serviceName, bool setUp);
    void resizeEvent(QResizeEvent* event) override;

private:
    Json record_;
    AccountSetUpCover* cover_ = nullptr;
};
