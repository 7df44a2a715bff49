#pragma once
// "发现新版本": offers the newer version. "马上下载" opens the download address and leaves the dialog open; the
// forced form has no way out (no "暂不升级", Esc does nothing).
#include "ui/ConfirmDialogs.h"

#include <optional>
#include <qcoro/qcorotask.h>

class UpdateDialog : public AlertSheet {
    Q_OBJECT
public:
    UpdateDialog(bool forced, const QString& text, QWidget* parent = nullptr);
    bool isForced() const { return forced_; }

private:
    bool forced_;
};

// false after "暂不升级"; nothing otherwise (the forced form never ends by itself).
QCoro::Task<std::optional<Json>> showUpdateDialog(QWidget* owner, bool forced = false, const QString& text = {});
// The address "马上下载" opens; empty when "site_url" is missing.
QString updateDownloadAddress(bool forced);
