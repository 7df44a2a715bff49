/*
 * Collects keywords from one multi-line field and sends them to the library gid_ in successive
 * requests. The field's validator also does the splitting and leaves its result in lines_, so
 * submitNewKeywords has to validate the form before it reads them. The dialog may be destroyed
 * while a request is awaited; the callbacks and the coroutine therefore reach it through a
 * QPointer. It finishes with true if no chunk failed, otherwise with false.
 */
#include "libraries/AddKeywordsDialog.h"

#include "core/LibraryRpc.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
constexpr int kAddKeywordsBodyWidth = 480;
constexpr int kFieldLines = 7;

Json addKeywordsAddArgs(std::int64_t gid, const QStringList& chunk)
{
    Json list = Json::array();
    for (const QString& line : chunk)
        list.push_back(json::s(line));
    return Json{{"gid", gid}, {"keywords", list}};
}
} // namespace

AddKeywordsDialog::AddKeywordsDialog(std::int64_t gid, QWidget* parent)
    : SimpleDialog(QStringLiteral("新增关键词"), parent)
    , gid_(gid)
{
    setObjectName(QStringLiteral("addKeywordsDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedWidth(kAddKeywordsBodyWidth);
    QVBoxLayout* col = lay::column(body, st::gapSection);
    form_ = new Form(this);
    FormTextFieldOptions fo = dialogField(QStringLiteral("一行一组关键词;同一组关键词用｜隔开，举例：\nWordpress\nWordpress｜Wordpress教程"));
    fo.maxLines = kFieldLines;
    QPointer<AddKeywordsDialog> self(this);
    fo.validator = [self](const QString& t) -> std::optional<QString> {
        std::optional<QStringList> lines = collectKeywordLines(t);
        if (!lines)
            return QStringLiteral("请输入关键词");
        if (self)
            self->lines_ = *lines;
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("keywordsField"));
    col->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitNewKeywords());
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    contentLayout()->addWidget(body);
}

// "a，b", an empty line and "c" give a, b and c. A text of separators alone gives an empty list,
// not nothing, and so passes the validator.
std::optional<QStringList> AddKeywordsDialog::collectKeywordLines(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString t = text;
    t.replace(QStringLiteral("，"), QStringLiteral(","));
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& piece : t.split(QLatin1Char(',')))
        for (const QString& line : piece.split(lineBreak))
            if (!line.isEmpty())
                lines << line;
    return lines;
}

QCoro::Task<> AddKeywordsDialog::submitNewKeywords()
{
    QPointer<AddKeywordsDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("正在保存关键词"));
    // A working copy that the loop uses up.
    QStringList rest = lines_;
    int failed = 0;
    QString firstMsg;
    // At least one request, with an empty chunk when the text held no line.
    do {
        // mid() stops at the end of the list, and the next line removes just what was taken: 250
        // lines go out as 100, 100 and 50, after which rest is empty and the loop ends.
        const QStringList chunk = rest.mid(0, chunkSize);
        rest = rest.mid(chunk.size());
        Json args = addKeywordsAddArgs(gid_, chunk);
        Json reply = co_await rpcArticleKeywordAdd(std::move(args));
        // The dialog is gone, so no member may be touched: the remaining chunks are not sent, and
        // the overlay is closed here because the code below is not reached.
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        // A failed chunk does not stop the later ones. If the first and third of three fail, the
        // toast shows the first one's message and a count of 2.
        if (!isOk(reply)) {
            if (!failed)
                firstMsg = qtextOf(reply, "msg");
            ++failed;
        }
    } while (!rest.isEmpty());
    if (failed)
        showErrorToast(firstMsg + QStringLiteral("（") + QString::number(failed) + QStringLiteral("批关键词保存失败）"));
    else
        closeLoadingOverlay();
    // The dialog may have been closed during the requests, and it must not finish a second time.
    if (!isFinished())
        finish(Json(failed == 0));
}

QCoro::Task<> showAddKeywordsDialog(QWidget* owner, std::int64_t gid)
{
    co_await dialogs::showSheet(new AddKeywordsDialog(gid), owner);
}
