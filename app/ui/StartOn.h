#pragma once
// A button's action that starts one of its page's coroutines, guarded, while the page still exists.
#include "ui/Guard.h"

#include <QPointer>
#include <functional>

template<class Owner>
std::function<void()> startOn(QPointer<Owner> owner, QCoro::Task<> (Owner::*method)())
{
    return [owner, method] {
        if (owner)
            launch(((*owner).*method)());
    };
}
