/*
 * Points the three replaceable dialog variables at the real dialog functions, so callers going
 * through them open those unless reassigned.
 */
#include "libraries/KeywordHooks.h"

#include "articles/AiWritingDialog.h"
#include "articles/AiWritingSettingsDialog.h"
#include "articles/PublishSettingsDialog.h"

namespace keywordhooks {

// The leading :: is needed: inside the namespace the plain name would mean the variable itself.
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId, QStringList cateKeys,
                                               QString script)>
    showAiWritingSettingsDialog = ::showAiWritingSettingsDialog;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json values, bool requireSchedule)>
    showPublishSettingsDialog = ::showPublishSettingsDialog;
std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, Json args)> showAiWritingDialog = ::showAiWritingDialog;

} // namespace keywordhooks
