#pragma once
// Dialogs of the articles package that the keyword pages open: the AI writing settings, the publish settings and
// the AI writing dialog. Each starts as the real dialog (KeywordHooks.cpp); tests put a fake in for the dialogs
// they script.
#include "core/Json.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace keywordhooks {

// The AI writing settings titled title, started from the account, the category keys and the script text: the
// settings map ("api_id", "cate_keys", "script", "publish"), or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                      QStringList cateKeys, QString script)>
    showAiWritingSettingsDialog;
// The publish settings started from values (empty: the dialog's own defaults); requireSchedule makes the daily
// schedule required. The publish settings map, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog;
// The AI writing dialog for the opener's data (here {"keywords": [...]}); the queued articles, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog;

// The message an action shows when its dialog is not there.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace keywordhooks
