#pragma once
// The dark layer over the card of an AI account that has no key yet: "点击设置" and the service's name in white;
// a tap sets the account up. The card keeps it over its whole face and shows it while the key is missing.
#include <QString>
#include <QWidget>
#include <functional>

class AccountSetUpCover : public QWidget {
public:
    AccountSetUpCover(QWidget* parent, std::function<void()> onTap);
    void setName(const QString& name);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    QString text_;
};
