#pragma once
// Stand-in until the picker lands.
#include "core/Json.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

QCoro::Task<std::optional<Json>> showAiServicePicker(QWidget* owner, Json chosenIds);
