#include "building/HomePage.h"

HomePage::HomePage(std::optional<Json> args, QWidget* parent) : Page(parent), args_(std::move(args))
{
    showPlaceholder();
}

QString HomePage::title() const
{
    return QStringLiteral("开始");
}
