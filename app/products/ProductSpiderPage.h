#pragma once
// "/product/spider": the same page as "/product/publish" under its second route name.
#include "products/ProductPublishPage.h"

class ProductSpiderPage : public ProductPublishPage {
    Q_OBJECT
public:
    using ProductPublishPage::ProductPublishPage;
};
