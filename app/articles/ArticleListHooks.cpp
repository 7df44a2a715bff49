/*
 * Gives each dialog hook its starting value, the global dialog function of the same name, so
 * calling a hook opens the real dialog until another function is assigned to it.
 */
#include "articles/ArticleListHooks.h"

#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/ArticleExportDialog.h"
#include "articles/ArticleImportDialog.h"
#include "articles/PublishSettingsDialog.h"

namespace articlelisthooks {

// The leading :: is needed here and below: inside the namespace the plain name means the variable
// being defined, which would then be initialised from itself.
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog = ::showAiWritingDialog;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId, QStringList cateKeys,
                                               QString script)>
    showAiWritingSettingsDialog = ::showAiWritingSettingsDialog;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog = ::showPublishSettingsDialog;
std::function<QCoro::Task<bool>(QWidget* owner)> showArticleImportDialog = ::showArticleImportDialog;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner)> showArticleExportDialog = ::showArticleExportDialog;

} // namespace articlelisthooks
