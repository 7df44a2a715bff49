#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"
#include <cstdint>

class LinkGroupDetailPage : public Page {
    Q_OBJECT
public:
    explicit LinkGroupDetailPage(std::int64_t groupId, QWidget* parent = nullptr);
    std::int64_t groupId() const { return groupId_; }
    QString title() const override;

private:
    std::int64_t groupId_ = 0;
};
