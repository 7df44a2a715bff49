#pragma once
// A wrapping run of small tappable chips (category and tag names), as many lines as the width needs.
#include <QWidget>
#include <functional>

class ProductChipFlow : public QWidget {
    Q_OBJECT
public:
    explicit ProductChipFlow(QWidget* parent = nullptr);
    // Replaces the chips; each tap runs its action.
    void setChips(const QList<std::pair<QString, std::function<void()>>>& chips);
    const QList<QWidget*>& chips() const { return chips_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> chips_;
};
