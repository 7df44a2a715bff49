#pragma once
// Placeholder of the page until it is built: it shows its title.
#include "shell/Page.h"
#include <cstdint>

class AdCodeDetailPage : public Page {
    Q_OBJECT
public:
    explicit AdCodeDetailPage(std::int64_t codeId, QWidget* parent = nullptr);
    std::int64_t codeId() const { return codeId_; }
    QString title() const override;

private:
    std::int64_t codeId_ = 0;
};
