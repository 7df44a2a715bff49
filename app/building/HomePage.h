#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"
#include <optional>

class HomePage : public Page {
    Q_OBJECT
public:
    // No map at all when the route table falls back to the home page for an unknown name.
    explicit HomePage(std::optional<Json> args, QWidget* parent = nullptr);
    const std::optional<Json>& args() const { return args_; }
    QString title() const override;

private:
    std::optional<Json> args_;
};
