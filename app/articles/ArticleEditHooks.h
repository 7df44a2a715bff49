#pragma once
// Dialogs of this package that the editor and the article pages open but that live in their own files: the AI
// writing settings and the publish settings. Until they are wired in (by the route table at start), an action that
// needs one says so and changes nothing.
#include "core/Json.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace editorhooks {

// The AI writing settings under the given title: {"api_id", "script", ...}, or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                      QStringList cateKeys, QString script)>
    showAiWritingSettingsDialog;
// The publish settings, starting from values: the confirmed settings, or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog;

// The message an action shows when its dialog is not wired in.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace editorhooks
