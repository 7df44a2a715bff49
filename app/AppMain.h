#pragma once
// The application's entry point, exported from the app library and called by the runner once its engine runs.
#include "core/Platform.h"

class QWidget;

// view: the widget the root view is attached to. Returns 0; every step after the window options is chained
// and runs from the event loop.
extern "C" Q_DECL_EXPORT int tarnvoxelAppMain(int argc, char** argv, platform::Plugins* plugins, QWidget* view);
