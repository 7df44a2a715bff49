/*
 * Builds a form for one account record and runs its save and delete requests. The constructor
 * copies the record into working_, derives the form kind from its name and calls build, which
 * creates the rows. The validators of the text fields double as writers: form_->validate() in
 * submit moves the typed text into working_, from which saveArgs makes the request. The buttons
 * start coroutines that hold the dialog by QPointer and test it after waiting for a reply, while
 * busy_ keeps a second request from starting. The dialog finishes with the saved record, a
 * deletion marker or nothing.
 */
#include "articles/AiAccountEditDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccounts.h"
#include "core/AiFileRpc.h"
#include "ui/BrowserLinks.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAiAccountEditLabelWidth = 80;   // at least; a longer label widens the column
constexpr int kLabelGap = 8;      // a label and its field
constexpr int kRowSpacing = 10;

struct Console {
    const char* name;
    const char* address;
};
// Where each provider hands out its keys.
constexpr Console kConsoles[] = {
    {"讯飞星火", "https://console.xfyun.cn/services/bm35"},
    {"通义千问", "https://bailian.console.aliyun.com/"},
    {"智谱清言", "https://open.bigmodel.cn/usercenter/apikeys"},
    {"DeepSeek", "https://platform.deepseek.com/api_keys"},
    {"Kimi", "https://platform.moonshot.cn/console/api-keys"},
    {"豆包", "https://console.volcengine.com/ark"},
    {"百度翻译", "https://fanyi-api.baidu.com/"},
};
// A service with many models behind the OpenAI protocol.
constexpr const char* kAggregator = "https://openrouter.ai/keys";

// The starting size of the form: fitRows may widen it afterwards, but the height stays. An OpenApi
// account of type "text" gets 320 instead of 280 because build gives it one more row, MAX_TOKENS.
QSize bodySize(AiAccountEditDialog::Kind kind, const Json& account)
{
    using K = AiAccountEditDialog::Kind;
    switch (kind) {
    case K::AppId: return {400, 360};
    case K::ModelList: return {400, 220};
    case K::OpenApi: return {400, textOf(account, "type") == "text" ? 320 : 280};
    case K::Translation: return {400, 190};
    }
    return {400, 220};
}

// aiaccounts::isDeletion looks for this very key, so the two must change together.
Json deletionMarker()
{
    Json r = Json::object();
    r["is_del"] = true;
    return r;
}

// The request of "api.account.save"; the translation form sends no alias.
Json saveArgs(const Json& working, bool withAlias)
{
    Json a = Json::object();
    a["id"] = intOf(working, "id");
    a["name"] = textOf(working, "name");
    a["type"] = textOf(working, "type");
    if (withAlias)
        a["alias"] = textOf(working, "alias");
    // The whole map goes out, so values for which the form has no row survive a save.
    a["api"] = mapOf(working, "api");
    return a;
}

Json deleteArgs(const Json& working)
{
    Json a = Json::object();
    a["id"] = intOf(working, "id");
    return a;
}

void openBrowserQuietly(const QString& address)
{
    if (launchUrlInBrowser(address))
        showSuccessToast(QStringLiteral("已在浏览器打开"));
    else
        showErrorToast(QStringLiteral("无法打开浏览器"));
}

// The label column takes the widest label whole, and the body grows past its set width only as far as a field's
// hint needs to show whole.
void fitRows(QWidget* body, const QList<QWidget*>& rows)
{
    // The label must be the first item of the row's layout. A row built otherwise yields null and
    // is left out of both label passes.
    auto labelOf = [](QWidget* row) -> TextView* {
        QLayout* l = row->layout();
        return l && l->count() > 0 ? qobject_cast<TextView*>(l->itemAt(0)->widget()) : nullptr;
    };
    // One width serves all rows, so the widest label has to be known before any is set. A label 90
    // wide makes the column 98; if the widest is 60, the column stays at 80.
    int labelWidth = kAiAccountEditLabelWidth;
    for (QWidget* row : rows)
        if (TextView* label = labelOf(row))
            labelWidth = qMax(labelWidth, label->sizeHint().width() + kLabelGap);
    // Relies on build having fixed the body's size already; this width is the lower limit for what
    // follows.
    int width = body->width();
    for (QWidget* row : rows) {
        if (TextView* label = labelOf(row))
            label->setFixedWidth(labelWidth);
        // Rows without a text field, such as the model dropdown, do not widen the body.
        auto* field = row->findChild<FormTextField*>();
        if (!field || !field->lineEdit())
            continue;
        const QLineEdit* e = field->lineEdit();
        const QMargins m = e->textMargins();
        // The line edit's own frame and inner margin take a few pixels on each side.
        constexpr int kEditChrome = 8;
        // With a label column of 98, a hint 300 wide and text margins of 10 on each side, the row
        // needs 98 + 300 + 20 + 8 = 426, so a body of 400 grows to 426.
        width = qMax(width, labelWidth + QFontMetrics(e->font()).horizontalAdvance(e->placeholderText()) + m.left()
                                + m.right() + kEditChrome);
    }
    body->setFixedWidth(width);
}

} // namespace

// Only the name decides, compared exactly, and the account's type plays no part. A name not listed
// here gets the model list form.
AiAccountEditDialog::Kind AiAccountEditDialog::kindFor(const Json& account)
{
    const QString name = qtextOf(account, "name");
    if (name == QStringLiteral("讯飞星火"))
        return Kind::AppId;
    if (name == QStringLiteral("OpenApi"))
        return Kind::OpenApi;
    if (name == QStringLiteral("百度翻译"))
        return Kind::Translation;
    return Kind::ModelList;
}

AiAccountEditDialog::AiAccountEditDialog(const Json& account, bool copy, QWidget* parent)
    : SimpleDialog(QString(), parent)
    , copy_(copy)
{
    setObjectName(QStringLiteral("aiAccountDialog"));
    styleDialogSheet(this);
    // A record that is not an object becomes an empty one, so the keyed writes below have
    // something to go into.
    working_ = account.is_object() ? account : Json::object();
    if (copy_) {
        working_["id"] = 0;
        working_["alias"] = "";
    }
    // The form reads these as texts; a record without them reads as empty.
    working_["api"] = mapOf(working_, "api");
    kind_ = kindFor(working_);
    // Chooses the left button in build: delete when true, cancel otherwise. A copy has no stored
    // account behind it to delete, and AppId and Translation accounts never offer deletion here.
    deletable_ = !copy_ && intOf(working_, "status") != 0
        && (kind_ == Kind::ModelList || kind_ == Kind::OpenApi);
    const QString name = qtextOf(working_, "name");
    setTitle((copy_ ? QStringLiteral("新增 ") : QStringLiteral("设置 ")) + name + QStringLiteral(" 接口"));
    // Has to come last, since build reads working_, kind_, copy_ and deletable_.
    build();
}

QWidget* AiAccountEditDialog::headerLink()
{
    const bool openApi = kind_ == Kind::OpenApi;
    TextView* link = buildPlainText(openApi ? QStringLiteral("支持OpenAi协议接口，点击申请？") : QStringLiteral("没有API？去申请"),
                                    {.color = st::indigo, .maxLines = 1});
    link->setObjectName(QStringLiteral("consoleLink"));
    // The callbacks in this dialog hold it through a QPointer, so one that runs after the dialog
    // is gone does nothing.
    QPointer<AiAccountEditDialog> self(this);
    link->setTapAction([self] {
        if (self)
            self->openConsole();
    });
    return link;
}

void AiAccountEditDialog::openConsole()
{
    if (kind_ == Kind::OpenApi) {
        openBrowserQuietly(QString::fromUtf8(kAggregator));
        return;
    }
    // The name must equal a table entry exactly; a provider without one gets the general hint
    // instead of a page.
    const QString name = qtextOf(working_, "name");
    for (const Console& c : kConsoles) {
        if (name == QString::fromUtf8(c.name)) {
            openBrowserQuietly(QString::fromUtf8(c.address));
            return;
        }
    }
    showInfoToast(QStringLiteral("请根据不同的平台自行申请，也可以对接自部署模型！"));
}

// Builds a labelled field bound to working_["api"][key]. The label and the key may differ: the row
// labelled POST_URL writes BASE_URL. Typed text reaches working_ only when the form is validated,
// not while typing. An empty emptyMessage makes the field optional, and a blank entry is then
// stored as an empty string.
QWidget* AiAccountEditDialog::textRow(const QString& label, const char* key, const QString& hint,
                                      const QString& emptyMessage, const QString& initial, bool secret)
{
    FormTextFieldOptions o = dialogField(hint);
    o.initialText = initial;
    o.obscure = secret;
    o.padding = st::fieldPadding;
    QPointer<AiAccountEditDialog> self(this);
    // Copied into a string, so the validator, which outlives this call, does not depend on the
    // caller's pointer.
    const std::string k = key;
    o.validator = [self, k, emptyMessage](const QString& text) -> std::optional<QString> {
        const QString value = text.trimmed();
        // Blanks only count as empty: a key of spaces would be saved as no key at all.
        if (value.isEmpty() && !emptyMessage.isEmpty())
            return emptyMessage;
        // The trimmed text is stored, so " abc " goes into the record as "abc".
        if (self)
            self->working_["api"][k] = json::s(value);
        return std::nullopt;
    };
    auto* field = form_->add(new FormTextField(o));
    field->setObjectName(QString::fromUtf8(key));
    if (secret && field->lineEdit()) {
        field->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
        field->lineEdit()->setAccessibleName(label);
    }
    return formRow(label, field, kAiAccountEditLabelWidth);
}

QWidget* AiAccountEditDialog::aliasRow()
{
    FormTextFieldOptions o = dialogField(QStringLiteral("设置个别名便于区分，可为空"));
    o.initialText = qtextOf(working_, "alias");
    o.padding = st::fieldPadding;
    QPointer<AiAccountEditDialog> self(this);
    // The alias is optional, so this validator never refuses; it serves only to carry the text
    // into working_.
    o.validator = [self](const QString& text) -> std::optional<QString> {
        const QString value = text.trimmed();
        if (self && !value.isEmpty())
            self->working_["alias"] = json::s(value);
        return std::nullopt;
    };
    auto* field = form_->add(new FormTextField(o));
    field->setObjectName(QStringLiteral("alias"));
    return formRow(QStringLiteral("别名"), field, kAiAccountEditLabelWidth);
}

QWidget* AiAccountEditDialog::modelRow()
{
    const Json api = mapOf(working_, "api");
    const QString current = qtextOf(api, "MODEL");
    Json items = aiaccounts::modelsFor(qtextOf(working_, "name"), qtextOf(working_, "type"));
    // An empty current model counts as listed, so no blank option is added to the list. Otherwise
    // one match anywhere in the list is enough.
    bool listed = current.isEmpty();
    for (const Json& m : items)
        listed = listed || qtextOf(m, "id") == current;
    // A model the list does not know (set elsewhere, or retired) stays choosable as it is.
    if (!listed)
        items.insert(items.begin(), Json{{"id", json::s(current)}, {"name", json::s(current)}});
    FormDropdownOptions o;
    o.hint = QStringLiteral("请选择模型");
    o.value = current;
    o.items = items;
    QPointer<AiAccountEditDialog> self(this);
    // Unlike the text fields, the dropdown writes to working_ at once. Without a new choice the
    // record keeps the model it came with.
    o.onChange = [self](const QString& id) {
        if (self)
            self->working_["api"]["MODEL"] = json::s(id);
    };
    auto* field = form_->add(new FormDropdown(o));
    field->setObjectName(QStringLiteral("MODEL"));
    return formRow(QStringLiteral("MODEL"), field, kAiAccountEditLabelWidth);
}

void AiAccountEditDialog::build()
{
    // The link stands beside the title, the close button stays at the right end.
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout()))
        if (auto* head = qobject_cast<QHBoxLayout*>(outer->itemAt(0)->layout())) {
            // The title gives up its stretch and the link takes it over, which pushes whatever
            // follows to the right end. The spacing goes in at index 1 first, so the link belongs
            // at index 2.
            head->setStretch(0, 0);
            head->insertSpacing(1, 10);
            head->insertWidget(2, headerLink(), 1, Qt::AlignVCenter | Qt::AlignLeft);
        }

    // Must exist before the rows are made, because textRow, aliasRow and modelRow each add their
    // field to it.
    form_ = new Form(this);
    const Json api = mapOf(working_, "api");
    auto text = [&api](const char* key) { return qtextOf(api, key); };
    // A copy starts with an empty key field although working_ still holds the copied key. The
    // field refuses blanks, so submit cannot go on until a new key has replaced the old one.
    const QString keyStart = copy_ ? QString() : text("API_KEY");

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("accountForm"));
    body_->setFixedSize(bodySize(kind_, working_));
    QVBoxLayout* col = lay::column(body_, kRowSpacing);

    // Collected besides being laid out, because fitRows has to see all rows together.
    QList<QWidget*> rows;
    auto add = [&rows, col](QWidget* row) {
        rows << row;
        col->addWidget(row);
    };
    switch (kind_) {
    case Kind::AppId:
        add(textRow("APPID", "APPID", "请输入申请到的APPID", "请输入APPID", text("APPID"), false));
        add(textRow("APISecret", "APISecret", "请输入申请到的APISecret", "请输入APISecret", text("APISecret"), true));
        add(textRow("APIKey", "APIKey", "请输入申请到的APIKey", "请输入APIKey", text("APIKey"), true));
        add(textRow("APIUrl", "APIUrl", "请输入APIUrl", "请输入APIUrl", text("APIUrl"), false));
        add(aliasRow());
        break;
    case Kind::ModelList:
        add(textRow("API_KEY", "API_KEY", "请输入申请到的API_KEY", "请输入API_KEY", keyStart, true));
        add(modelRow());
        add(aliasRow());
        break;
    case Kind::OpenApi:
        add(textRow("API_KEY", "API_KEY", "请输入申请到的API_KEY", "请输入API_KEY", keyStart, true));
        add(textRow("MODEL", "MODEL", "请输入模型", "请输入模型", copy_ ? QString() : text("MODEL"), false));
        // The address row appears only when the record already has a BASE_URL entry; without one,
        // none is added to the record.
        if (json::has(api, "BASE_URL"))
            add(textRow("POST_URL", "BASE_URL", "请输入POST_URL", "请输入POST_URL", text("BASE_URL"), false));
        if (textOf(working_, "type") == "text")
            add(textRow("MAX_TOKENS", "MAX_TOKENS", "模型输出最大文本长度，单位kb，留空保持默认值", QString(),
                        copy_ ? QString() : text("MAX_TOKENS"), false));
        add(aliasRow());
        break;
    case Kind::Translation:
        add(textRow("APPID", "APPID", "请输入申请到的APPID", "请输入APPID", text("APPID"), false));
        add(textRow("密钥", "APISecret", "请输入申请到的密钥", "请输入APISecret", text("APISecret"), true));
        break;
    }
    // Runs once all rows are in, as one long label changes the label width of every row. The
    // stretch then takes the spare height and keeps the buttons at the bottom.
    fitRows(body_, rows);
    col->addStretch(1);

    QPointer<AiAccountEditDialog> self(this);
    if (deletable_) {
        secondary_ = buildSecondaryButton(QStringLiteral("删除"), [self] {
            if (self)
                launch(self->confirmDelete());
        }, st::red);
        QFont f = secondary_->font();
        f.setBold(true);
        secondary_->setFont(f);
        secondary_->setObjectName(QStringLiteral("deleteButton"));
    } else {
        secondary_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
            // The dialog may finish only once, so a click after it has finished is ignored.
            if (self && !self->isFinished())
                self->finish(std::nullopt);
        });
        secondary_->setObjectName(QStringLiteral("cancelButton"));
    }
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submit());
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    addButtonRow(col, {secondary_, submit_});
    contentLayout()->addWidget(body_);
}

// Validates, saves and closes with the record. After a failure the dialog stays open with its
// entries, and submit can be pressed again.
QCoro::Task<> AiAccountEditDialog::submit()
{
    QPointer<AiAccountEditDialog> self(this);
    // validate() stands last because it writes into working_: a finished dialog or one with a
    // request under way must not have its record changed.
    if (isFinished() || busy_ || !form_->validate())
        co_return;
    busy_ = true;
    const Json args = saveArgs(working_, kind_ != Kind::Translation);
    QCoro::Task<Json> saving = rpcApiAccountSave(args);
    QCoro::Task<std::optional<Json>> step =
        aichoice::behindLoading(this, std::move(saving), {.loadingText = QStringLiteral("正在保存API")});
    const std::optional<Json> reply = co_await step;
    // The dialog may have been destroyed during the wait, so this test comes before any member is
    // touched, busy_ included.
    if (!self)
        co_return;
    busy_ = false;
    if (!reply) {
        if (!copy_ && keepEntered_)
            keepEntered_(working_);
        co_return;
    }
    Json saved = mapOf(*reply, "account");
    if (saved.empty()) {
        // A backend that answers without the record: hand back what was saved, with the id it gave, if any.
        saved = working_;
        // A reply of {"id": 12} without "account" gives the entered record with id 12. Without an
        // id too, a copy goes back with id 0.
        if (json::has(*reply, "id"))
            saved["id"] = intOf(*reply, "id");
    }
    // The dialog may have been closed while the request ran; the reply then has nobody to go to.
    if (!isFinished())
        finish(saved);
}

// Only asks. busy_ stays false while the question is open, so deleteAccount tests the state again
// when the user confirms.
QCoro::Task<> AiAccountEditDialog::confirmDelete()
{
    QPointer<AiAccountEditDialog> self(this);
    if (isFinished() || busy_)
        co_return;
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除API");
    o.message = QStringLiteral("是否删除API ") + qtextOf(working_, "name") + QStringLiteral(" ，删除后将无法找回。");
    o.confirmText = QStringLiteral("确定删除");
    o.cancelText = QStringLiteral("取消");
    // The question's sheet is passed on, so that deleteAccount can close it once the deletion has
    // succeeded.
    DialogAction onConfirm = [self](DialogSheet* confirmation) {
        if (self)
            launch(self->deleteAccount(confirmation));
    };
    auto asking = showConfirmDialog(this, onConfirm, o);
    co_await asking;
}

QCoro::Task<> AiAccountEditDialog::deleteAccount(DialogSheet* confirmation)
{
    QPointer<AiAccountEditDialog> self(this);
    // Held weakly, because the question can go away on its own during the wait.
    QPointer<DialogSheet> question(confirmation);
    if (isFinished() || busy_)
        co_return;
    busy_ = true;
    const Json args = deleteArgs(working_);
    QCoro::Task<Json> deleting = rpcApiAccountDelete(args);
    QCoro::Task<std::optional<Json>> step =
        aichoice::behindLoading(this, std::move(deleting), {.loadingText = QStringLiteral("正在删除API")});
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    busy_ = false;
    // After a refusal both the question and the dialog stay open, so the user can confirm again or
    // leave.
    if (!reply)
        co_return;
    // The question stands on top of this dialog, so it is closed first.
    if (question && !question->isFinished())
        question->finish(std::nullopt);
    if (!isFinished())
        finish(deletionMarker());
}

QCoro::Task<std::optional<Json>> showAiAccountDialog(QWidget* owner, const Json& account, bool copy,
                                                     std::function<void(const Json&)> keepEntered)
{
    auto* dialog = new AiAccountEditDialog(account, copy);
    // Set before the sheet is shown, so that no refused save can come before the callback is in
    // place.
    dialog->setKeepEntered(std::move(keepEntered));
    co_return co_await dialogs::showSheet(dialog, owner);
}
