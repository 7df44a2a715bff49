#pragma once
// A wrapping run of small tappable chips (category and tag names), as many lines as the width needs. A long run
// makes its chips a batch at a time as they come near the view, so hundreds of tags cost what a screenful costs.
#include "ui/KeyedRows.h"

#include <functional>
#include <vector>

class ProductChipFlow : public KeyedRows {
    Q_OBJECT
public:
    explicit ProductChipFlow(QWidget* parent = nullptr);
    // Replaces the chips; each tap runs its action.
    void setChips(const QList<std::pair<QString, std::function<void()>>>& chips);
    // Every chip (those still to be made are made now).
    const QList<QWidget*>& chips() const { return rows(); }
    bool hasChips() const { return !items_.empty(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void placeRows() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeChip(const Json& record);
    void tap(std::size_t index);
    int place(int width, bool apply) const;
    std::vector<std::pair<QString, std::function<void()>>> items_;
};
