/*
 * Edits keywords as one comma-separated text and returns them as a JSON list. The field starts
 * with the existing keywords joined by commas; on submit its validator splits the text into
 * keywords_, which is then the dialog's result. The image count decides the hint and whether the
 * second button cancels or skips.
 */
#include "libraries/ImageKeywordDialog.h"

#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kImageKeywordBodyWidth = 400;
constexpr int kImageKeywordLines = 10;
} // namespace

Json splitKeywordText(const QString& text)
{
    Json out = Json::array();
    // Both commas end up as one separator: " 猫，狗 " becomes "猫,狗" and then ["猫", "狗"]. Empty pieces
    // stay, so "a,,b" gives three entries.
    const QString t = text.trimmed().replace(QStringLiteral("，"), QStringLiteral(","));
    // Splitting an empty string would yield one empty keyword instead of none.
    if (t.isEmpty())
        return out;
    for (const QString& piece : t.split(QLatin1Char(',')))
        out.push_back(json::s(piece));
    return out;
}

ImageKeywordDialog::ImageKeywordDialog(const Json& keywords, int count, QWidget* parent)
    : SimpleDialog(QStringLiteral("标记关键词"), parent)
{
    setObjectName(QStringLiteral("imageKeywordDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedWidth(kImageKeywordBodyWidth);
    QVBoxLayout* col = lay::column(body, st::gapSection);

    QStringList existing;
    // Entries that have no text form are passed over.
    for (const Json& k : json::asList(keywords))
        if (auto t = json::toText(k))
            existing << json::q(*t);
    form_ = new Form(this);
    FormTextFieldOptions fo = dialogField(count < 1 ? QStringLiteral("标记图片关键词，多个用,隔开")
                                                    : QStringLiteral("已选择") + QString::number(count)
                                                          + QStringLiteral("张图片，是否为其标记关键词，多个关键词请用,隔开"));
    fo.maxLines = kImageKeywordLines;
    fo.initialText = existing.join(QLatin1Char(','));
    QPointer<ImageKeywordDialog> self(this);
    // Never refuses; it is there to bring keywords_ up to date with the field.
    fo.validator = [self](const QString& t) -> std::optional<QString> {
        if (self)
            self->keywords_ = splitKeywordText(t);
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("keywordField"));
    col->addWidget(field_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A count of 0 means tagging a single image, where backing out changes nothing. From 1 on it
    // is an import, which can go ahead without keywords.
    if (count < 1) {
        secondary_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
            if (self && !self->isFinished())
                self->finish(std::nullopt);
        });
    } else {
        // An empty list, unlike no value, lets the import continue untagged.
        secondary_ = buildSecondaryButton(QStringLiteral("跳过"), [self] {
            if (self && !self->isFinished())
                self->finish(Json::array());
        });
    }
    secondary_->setObjectName(QStringLiteral("secondaryButton"));
    buttons->addWidget(secondary_);
    buttons->addSpacing(st::gap);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        // validate() fills keywords_, so it has to run before finish() reads it.
        if (self && !self->isFinished() && self->form_->validate())
            self->finish(self->keywords_);
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    contentLayout()->addWidget(body);
}

QCoro::Task<std::optional<Json>> showImageKeywordDialog(QWidget* owner, const Json& keywords, int count)
{
    std::optional<Json> r = co_await dialogs::showSheet(new ImageKeywordDialog(keywords, count), owner);
    // Callers iterate the result as a list, so anything else counts as a cancel.
    if (r && !r->is_array())
        r = std::nullopt;
    co_return r;
}
