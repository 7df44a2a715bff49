#pragma once
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

// "批量输入": the rows as text lines "domains｜title｜group"; hands back the text with line ends unified and
// every "｜" turned into "|".
class BulkSiteTextDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit BulkSiteTextDialog(const QString& text, QWidget* parent = nullptr);
    static std::optional<QString> normalizeBulkSiteText(const QString& text);
};

QCoro::Task<std::optional<Json>> showBulkSiteTextDialog(QWidget* owner, const QString& text);
