#pragma once
// Dialogs that the editor opens: the AI writing settings and the publish settings. Each starts as the real
// dialog (ArticleEditHooks.cpp); tests put a fake in for the dialogs they script.
#include "core/Json.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace editorhooks {

// The AI writing settings under the given title: {"api_id", "script", ...}, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                      QStringList cateKeys, QString script)>
    showAiWritingSettingsDialog;
// The publish settings, starting from values: the confirmed settings, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog;

// The message an action shows when its dialog is not there.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace editorhooks
