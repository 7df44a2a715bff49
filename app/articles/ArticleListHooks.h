#pragma once
// Dialogs of other packages that the article list opens: the AI writing dialog, the AI writing settings
// dialog, the publish settings dialog and the import and export dialogs. Until they are wired in (by the
// route table at start), an action that needs one says so and changes nothing.
#include "core/Json.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace articlelisthooks {

// The AI writing dialog with its initial map: the list of queued article records, or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog;
// The AI writing settings dialog under a title, with an account, category keys and a script (JSON text) to
// start from: the settings map, or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                      QStringList cateKeys, QString script)>
    showAiWritingSettingsDialog;
// The publish settings dialog with initial values (an empty map: the defaults): the settings map, or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog;
// The article import dialog: true after a successful import.
inline std::function<QCoro::Task<bool>(QWidget* owner)> showArticleImportDialog;
// The article export dialog: "ext", "field", "prefix", "clear_html", or nothing.
inline std::function<QCoro::Task<std::optional<Json>>(QWidget* owner)> showArticleExportDialog;

// The message an action shows when its dialog is not wired in.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace articlelisthooks
