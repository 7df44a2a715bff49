/*
 * Shows a fixed statement in a confirm dialog and reduces the outcome to a bool. Each button
 * finishes the sheet with a Json boolean, and showAiComplianceStatement awaits that result.
 */
#include "ui/AiComplianceStatement.h"

#include "ui/Layouts.h"
#include "ui/Style.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
constexpr int kStatementWidth = 470;
constexpr int kStatementHeight = 200;
const QMargins kStatementInsets{0, 15, 0, 0};
} // namespace

// Rendered through setMarkdown, so the double asterisks make bold text and the empty line
// separates the two paragraphs; edits must keep that syntax.
QString aiComplianceStatementText()
{
    return QStringLiteral(
        "您即将使用 AI 生成并自动发布内容至网站。根据《网络安全法》《数据安全法》《生成式人工智能服务管理暂行办法》等规定，"
        "用户作为内容发布者与网站所有人，享有最高控制权，**需在内容发布后马上自行审查，严禁利用 AI 制作、复制、发布、传播任何涉诈、"
        "涉赌、色情、虚假谣言等违法违规信息或侵权内容。** 如发现任何违规内容，务必立即采取删除、阻断等措施！\n"
        "\n"
        "**特别声明：** \n"
        "本软件属于完全本地化运行的通用技术工具，不具备云端实时内容审查能力。您点击下方承诺按钮，即代表您明确知悉上述法律法规，"
        "并**承诺对本工具生成及发布的一切内容独立承担全部民事、行政及刑事法律责任。**\n");
}

void declineAiComplianceStatement(DialogSheet* dialog)
{
    // A finished dialog is left alone, so the first answer stands.
    if (dialog && !dialog->isFinished())
        dialog->finish(Json(false));
}

AlertSheet* buildAiComplianceStatement()
{
    auto* box = new QWidget;
    // The size is fixed, so text that does not fit scrolls inside the view instead of enlarging
    // the dialog.
    box->setFixedSize(kStatementWidth, kStatementHeight);
    QVBoxLayout* lay = lay::column(box);
    lay->setContentsMargins(kStatementInsets);
    auto* view = new QTextBrowser(box);
    view->setObjectName(QStringLiteral("statementText"));
    view->setOpenLinks(false);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setFrameShape(QFrame::NoFrame);
    view->setProperty("role", QStringLiteral("document"));
    view->document()->setDefaultStyleSheet(QStringLiteral("b,strong{font-weight:700;}"));
    view->setMarkdown(aiComplianceStatementText());
    lay->addWidget(view);

    ConfirmDialogOptions o;
    o.title = QStringLiteral("AI生成与发布合规性法律声明");
    o.content = box;
    o.cancelText = QStringLiteral("返回");
    o.confirmText = QStringLiteral("已阅读并承诺承担责任");
    o.onCancel = declineAiComplianceStatement;
    // The counterpart of declineAiComplianceStatement, with the same guard but finishing with
    // true.
    AlertSheet* sheet = buildConfirmDialog([](DialogSheet* d) {
        if (d && !d->isFinished())
            d->finish(Json(true));
    }, o);
    sheet->setObjectName(QStringLiteral("aiComplianceStatement"));
    return sheet;
}

QCoro::Task<bool> showAiComplianceStatement(QWidget* owner)
{
    // No result, a value of another type and false all count as refusal. The type is tested before
    // the value is read, because reading a bool from another type would throw.
    const std::optional<Json> result = co_await dialogs::showSheet(buildAiComplianceStatement(), owner);
    // Only the consent button counts as consent.
    co_return result && result->is_boolean() && result->get<bool>();
}
