#pragma once
// The bar along a page's bottom (bulk actions, the install button): white, with a thin line along its top.
#include <QWidget>

class PageBottomBar : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
