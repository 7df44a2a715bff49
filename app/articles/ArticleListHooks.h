#pragma once
// Dialogs that the article list opens: the AI writing dialog, the AI writing settings dialog, the publish
// settings dialog and the import and export dialogs. Each starts as the real dialog (ArticleListHooks.cpp);
// tests put a fake in for the dialogs they script.
#include "core/Json.h"
#include "ui/Overlay.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace articlelisthooks {

// The AI writing dialog with its initial map: the list of queued article records, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog;
// The AI writing settings dialog under a title, with an account, category keys and a script (JSON text) to
// start from: the settings map, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                      QStringList cateKeys, QString script)>
    showAiWritingSettingsDialog;
// The publish settings dialog with initial values (an empty map: the defaults): the settings map, or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog;
// The article import dialog: true after a successful import.
extern std::function<QCoro::Task<bool>(QWidget* owner)> showArticleImportDialog;
// The article export dialog: "ext", "field", "prefix", "clear_html", or nothing.
extern std::function<QCoro::Task<std::optional<Json>>(QWidget* owner)> showArticleExportDialog;

// The message an action shows when its dialog is not there.
inline constexpr const char* notReady = "该功能暂不可用";

} // namespace articlelisthooks

// A dialog that is not wired in says so, and the action changes nothing.
template <typename Hook> bool articleListHookReady(const Hook& hook)
{
    if (!hook)
        showInfoToast(QString::fromUtf8(articlelisthooks::notReady));
    return bool(hook);
}
