#pragma once
// Every top-level coroutine started from a click or a timer runs through here: anything it throws is shown to the
// user as an error message (which also takes the place of a loading indicator) instead of ending the program.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// Awaits task; an exception escaping it is reported and swallowed.
QCoro::Task<> guarded(QCoro::Task<> task);
// Fire and forget, guarded. The function form keeps a capturing lambda alive for the whole run of its coroutine.
void launch(QCoro::Task<> task);
void launch(std::function<QCoro::Task<>()> start);
// The text shown for an escaped exception.
QString describeFailure(std::exception_ptr failure);
