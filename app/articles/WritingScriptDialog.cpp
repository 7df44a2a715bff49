/*
 * Keeps a writing script, its model, language and publishing settings in ws_ and ties them to a
 * form. Field handlers write into ws_.script as the user types, and renderScript() carries ws_
 * back to the widgets after larger changes such as another mode, model or history entry.
 * addScriptRows() has to run before the first render, because renderScript() uses its fields
 * unchecked; the model dropdown and publish button are optional. Loading runs from accounts to the
 * chosen model's languages, and neither step redraws by itself. The writing functions convert
 * scripts, keywords and numbers between text and JSON without needing a dialog.
 */
#include "articles/WritingScriptDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccounts.h"
#include "articles/CategoryTreePickerDialog.h"
#include "articles/CategoryChips.h"
#include "articles/ChoiceButton.h"
#include "articles/PublishSettingsDialog.h"
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/PackageRpc.h"
#include "core/Preferences.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/ListPickerDialog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Serves both as the preference key of the current script and as the name under which the script
// history is searched and extended, so changing it loses touch with both.
const char* const kScriptPreference = "article_start_script4";
const QMargins kFieldPadding{10, 7, 10, 7};
const char* const kAccountPreference = "text_select_gpt";
const char* const kWritingScriptPublishPreference = "article_start_publish";
constexpr std::uint32_t kHistoryIcon = 0xE889; // history
constexpr int kHistoryLabelChars = 80;        // an instruction history entry's label is cut here
constexpr int kHistoryWidth = 400;            // the instruction history picker
constexpr int kModeGap = 16;                  // between 简单 and 专业

// Stands for "no model chosen". Its id 0 is what the id > 0 tests in this code tell apart from a
// real account.
Json writingScriptPlaceholder()
{
    return Json{{"id", 0}, {"name", "请选择GPT模型"}};
}

Json textAccounts()
{
    return Json{{"type", "text"}};
}

// For the placeholder an empty name is sent, so its prompt text never reaches the request as if it
// were a model.
Json languageRequest(const Json& chosen)
{
    return Json{{"g_name", intOf(chosen, "id") > 0 ? textOf(chosen, "name") : std::string()}};
}

Json historyName()
{
    return Json{{"name", kScriptPreference}};
}

// Writes a value without quotes, calling itself for array items: ["a", ["b", "c"]] becomes [a, [b,
// c]]. Objects are written as JSON, and a value that has no text form becomes empty.
QString valueText(const Json& v)
{
    if (v.is_array()) {
        QStringList items;
        for (const Json& item : v)
            items << valueText(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (v.is_object())
        return json::q(json::dump(v));
    return json::q(json::toText(v).value_or(""));
}

// Zero stands for "not set" and gives an empty field, which lets the hint show.
// writing::wholeNumber() is the counterpart: it reads an empty field as 0.
QString numberShown(const Json& script, const char* key)
{
    const qint64 n = intOf(script, key);
    return n > 0 ? QString::number(n) : QString();
}

Json commandLines(const QString& text)
{
    QString t = text.trimmed();
    // The pair \r\n is replaced before the lone \r; the other way round each Windows line end
    // would turn into two breaks and add an empty command.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Json out = Json::array();
    if (t.isEmpty())
        return out;
    // Blank lines inside the text are kept as empty commands, while those at either end went with
    // the trim: "a\n\nb\n" gives "a", "" and "b". An entirely blank text gives an empty array.
    for (const QString& line : t.split(QLatin1Char('\n')))
        out.push_back(line.toStdString());
    return out;
}

// The reverse of commandLines(), one command per line; an entry without a text form becomes an
// empty line.
QString commandText(const Json& script)
{
    QStringList lines;
    for (const Json& l : listOf(script, "command"))
        lines << json::q(json::toText(l).value_or(""));
    return lines.join(QLatin1Char('\n'));
}

Preferences* writingScriptPrefs() { return AppGlobals::appPreferences; }

} // namespace

namespace writing {

// Starts in mode "02", the 专业 box. The zeros mean that no number was given and show as empty
// fields.
Json defaultScript()
{
    return Json{{"mode", "02"}, {"language", "英语"}, {"command", Json::array()},
                {"words", 0},   {"section", 0},       {"section_words", 0}};
}

// Gives nothing when there is no preference store, no saved script, or a saved value that is not
// an object, so a caller that gets a value can rely on its being an object.
std::optional<Json> readWritingScript()
{
    if (!writingScriptPrefs() || !writingScriptPrefs()->contains(kScriptPreference))
        return std::nullopt;
    const Json stored = aiaccounts::storedMap(kScriptPreference, Json());
    if (!stored.is_object())
        return std::nullopt;
    return stored;
}

void saveWritingScript(const Json& script)
{
    if (Preferences* p = writingScriptPrefs())
        p->setJson(kScriptPreference, script);
}

// Flattens the script into one line such as {mode: 02, words: 0}. The quotes are lost, so this
// form is for checking and for labels, not for reading back. Anything but an object gives {}.
QString scriptPrompt(const Json& script)
{
    QStringList entries;
    if (script.is_object())
        for (auto it = script.begin(); it != script.end(); ++it)
            entries << json::q(it.key()) + QStringLiteral(": ") + valueText(it.value());
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

Json splitKeywords(const QString& text)
{
    QString t = text.trimmed();
    // The full-width comma is turned into the plain one first, so both separate keywords.
    t.replace(QStringLiteral("，"), QStringLiteral(","));
    Json out = Json::array();
    // The trim only decides whether a piece is blank; the piece itself is stored with its spaces.
    // "a， b,,c" gives "a", " b" and "c".
    for (const QString& k : t.split(QLatin1Char(',')))
        if (!k.trimmed().isEmpty())
            out.push_back(k.toStdString());
    return out;
}

// Applies the blank test of splitKeywords() to a ready list and also drops entries that have no
// text form. Kept entries are not trimmed.
Json cleanKeywords(const Json& keywords)
{
    Json out = Json::array();
    for (const Json& k : json::asList(keywords))
        if (auto t = json::toText(k); t && !json::q(*t).trimmed().isEmpty())
            out.push_back(*t);
    return out;
}

// Tells "nothing entered" from "not a number": blank text gives 0, while "12a" or a number beyond
// 64 bits gives no value. A minus sign is accepted, so "-3" gives -3.
std::optional<qint64> wholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace writing

WritingScriptDialog::WritingScriptDialog(const QString& title, QWidget* parent)
    : SimpleDialog(title, parent)
{
    styleDialogSheet(this);
    // Created before any rows, as addScriptRows() registers its text fields with this form.
    form_ = new Form(this);
    // The placeholder is the only option until the accounts arrive; loadAccounts() appends them
    // behind it.
    ws_.options = Json::array({writingScriptPlaceholder()});
    ws_.chosen = writingScriptPlaceholder();
}

FormDropdown* WritingScriptDialog::buildModelDropdown(const QString& hint)
{
    QPointer<WritingScriptDialog> self(this);
    FormDropdownOptions o;
    o.hint = hint;
    // The dropdown works with ids as text, and "0" selects the placeholder.
    o.value = QStringLiteral("0");
    o.items = ws_.options;
    o.onChange = [self](const QString& value) {
        if (self)
            launch(self->changeModel(value));
    };
    model_ = new FormDropdown(o);
    model_->setObjectName(QStringLiteral("modelDropdown"));
    return model_;
}

// Builds the rows shared by the script forms and fills in the field pointers that renderScript()
// needs. sectionLengthInfo_ is read here, so setting it later has no effect on the rows.
void WritingScriptDialog::addScriptRows(QVBoxLayout* column, int labelWidth, int commandHeight)
{
    QPointer<WritingScriptDialog> self(this);
    // Returns the row so that the mode-dependent ones can be kept and hidden as a whole, label
    // included.
    auto row = [&](const QString& label, QWidget* field, int lines = 1) {
        QWidget* r = formRow(label, field, labelWidth, lines);
        column->addWidget(r);
        return r;
    };

    // "模式": two boxes that exclude each other.
    FormCheckboxOptions so;
    so.label = buildPlainText(QStringLiteral("简单"), {.color = st::black87, .maxLines = 1});
    // Unticking a box selects the other mode instead of leaving none: 简单 switched off gives "02".
    // The box of the other mode follows through the redraw in setMode().
    so.onChange = [self](bool v) {
        if (self)
            self->setMode(v ? QStringLiteral("01") : QStringLiteral("02"));
    };
    simple_ = new FormCheckbox(so);
    simple_->setObjectName(QStringLiteral("modeSimple"));
    FormCheckboxOptions po;
    po.label = buildPlainText(QStringLiteral("专业"), {.color = st::black87, .maxLines = 1});
    po.onChange = [self](bool v) {
        if (self)
            self->setMode(v ? QStringLiteral("02") : QStringLiteral("01"));
    };
    professional_ = new FormCheckbox(po);
    professional_->setObjectName(QStringLiteral("modeProfessional"));
    auto* modes = new QWidget;
    QHBoxLayout* ml = lay::row(modes, kModeGap);
    ml->addWidget(simple_);
    ml->addWidget(professional_);
    ml->addStretch(1);
    row(QStringLiteral("模式"), modes);

    FormDropdownOptions lo;
    lo.hint = QStringLiteral("指定语种 ");
    lo.onChange = [self](const QString& value) {
        if (!self)
            return;
        // The dropdown reports the id as text, so each language's id is turned into text for the
        // comparison. The lookup comes before l["id"] because reading a missing key of a constant
        // JSON object is not allowed.
        for (const Json& l : self->ws_.languages)
            if (json::q(json::toText(json::find(l, "id") ? l["id"] : Json()).value_or("")) == value) {
                self->ws_.script["language"] = textOf(l, "name");
                self->ws_.languageId = intOf(l, "id");
                break;
            }
        // Also runs when no language matched; the dropdown then goes back to the one still held in
        // ws_.
        self->renderScript();
    };
    language_ = new FormDropdown(lo);
    language_->setObjectName(QStringLiteral("languageDropdown"));
    row(QStringLiteral("语种"), language_);

    auto textField = [&](const char* key, const QString& hint, const char* name) {
        FormTextFieldOptions o = dialogField(hint);
        o.padding = kFieldPadding;
        const std::string k = key;
        // One function serves as change handler and as validator. It never reports an error; as a
        // validator it merely makes sure the field's final text has reached the script.
        auto store = [self, k](const QString& t) -> std::optional<QString> {
            if (self)
                self->ws_.script[k] = t.trimmed().toStdString();
            return std::nullopt;
        };
        o.onChange = [store](const QString& t) { store(t); };
        o.validator = store;
        auto* f = form_->add(new FormTextField(o));
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    role_ = textField("role", QStringLiteral("你非常善于写推广文案"), "roleField");
    row(QStringLiteral("角色"), role_);
    style_ = textField("style", QStringLiteral("专业、精简、客观"), "styleField");
    row(QStringLiteral("风格"), style_);

    FormTextFieldOptions co = dialogField(QStringLiteral("自定义GPT指令：\n多条指令请换行。"));
    co.multilineBox = true;
    co.boxHeight = commandHeight;
    auto storeCommand = [self](const QString& t) -> std::optional<QString> {
        if (self)
            self->ws_.script["command"] = commandLines(t);
        return std::nullopt;
    };
    co.onChange = [storeCommand](const QString& t) { storeCommand(t); };
    co.validator = storeCommand;
    command_ = form_->add(new FormTextField(co));
    command_->setObjectName(QStringLiteral("commandField"));
    history_ = buildIconButton(kHistoryIcon, [self] {
        if (self)
            launch(self->pickScriptFromHistory());
    }, {.iconSize = 20, .tooltip = QStringLiteral("历史指令"), .color = st::greyDark});
    history_->setObjectName(QStringLiteral("historyButton"));
    auto* commandBox = new QWidget;
    QVBoxLayout* cl = lay::column(commandBox, st::gapHair);
    cl->addWidget(command_);
    cl->addWidget(history_, 0, Qt::AlignRight);
    row(QStringLiteral("指令"), commandBox);

    // The number fields: only the shown mode's fields are checked; hidden ones keep their values.
    auto numberField = [&](const char* key, const QString& hint, const QString& message, bool simpleMode,
                           const char* name) {
        FormTextFieldOptions o = dialogField(hint);
        o.padding = kFieldPadding;
        const std::string k = key;
        // The mode is read when the check runs, not when the field is built, so the same field is
        // checked or skipped depending on the current mode. A blank field passes and stores 0.
        o.validator = [self, k, message, simpleMode](const QString& t) -> std::optional<QString> {
            if (!self || (textOf(self->ws_.script, "mode") == "01") != simpleMode)
                return std::nullopt;
            const std::optional<qint64> n = writing::wholeNumber(t);
            if (!n)
                return message;
            self->ws_.script[k] = *n;
            return std::nullopt;
        };
        // While typing, text that is no number is ignored without a message and the last valid
        // number stays: after "3" and then "3x" the script still holds 3. The message comes from
        // the validator.
        o.onChange = [self, k, simpleMode](const QString& t) {
            if (self && (textOf(self->ws_.script, "mode") == "01") == simpleMode)
                if (const std::optional<qint64> n = writing::wholeNumber(t))
                    self->ws_.script[k] = *n;
        };
        auto* f = form_->add(new FormTextField(o));
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    section_ = numberField("section", QStringLiteral("分成几个章节撰写，比如 3"),
                           QStringLiteral("章节数量：应该输入正确的数字"), false, "sectionField");
    sectionRow_ = row(QStringLiteral("章节\n数量"), section_, 2);
    const QString lengthAdvice = QStringLiteral("数值越大每个章节的字数越多，参考范围：300～1000");
    // The advice on the range is the field's hint, or moves into the icon's tooltip when
    // sectionLengthInfo_ is set, leaving the field a shorter hint.
    sectionWords_ = numberField("section_words", sectionLengthInfo_ ? QStringLiteral("控制章节内容长度") : lengthAdvice,
                                QStringLiteral("章节长度：应该输入正确的数字"), false, "sectionWordsField");
    QWidget* lengthField = sectionWords_;
    if (sectionLengthInfo_) {
        lengthField = new QWidget;
        QHBoxLayout* ll = lay::row(lengthField, st::gapIcon);
        ll->addWidget(sectionWords_, 1);
        QLabel* info = icons::label(icon::infoOutline, 18, st::greyDark);
        info->setObjectName(QStringLiteral("sectionWordsInfo"));
        info->setToolTip(lengthAdvice);
        // Icon labels let the pointer through; this one has to take the hover for its tooltip to show.
        info->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        ll->addWidget(info);
        sectionWordsInfo_ = info;
    }
    sectionWordsRow_ = row(QStringLiteral("章节\n长度"), lengthField, 2);
    words_ = numberField("words", QStringLiteral("通篇大约多少个字"), QStringLiteral("请输入纯数字"), true,
                         "wordsField");
    wordsRow_ = row(QStringLiteral("字数"), words_);
}

QPushButton* WritingScriptDialog::buildPublishButton()
{
    QPointer<WritingScriptDialog> self(this);
    publishButton_ = buildSecondaryButton(QStringLiteral("写完后自动发布到网站"), [self] {
        if (self)
            launch(self->editPublishSettings());
    });
    setOutlinedOnLook(publishButton_, false);
    publishButton_->setObjectName(QStringLiteral("publishButton"));
    return publishButton_;
}

// The redraw swaps the number rows and sets both boxes. Numbers of the mode being left stay in the
// script.
void WritingScriptDialog::setMode(const QString& mode)
{
    ws_.script["mode"] = mode.toStdString();
    render();
}

// Fills the model list and picks the account to start with, then loads its languages. A wantedId
// above 0 takes precedence over the remembered account. Accounts are appended to ws_.options, so
// this is meant to run once per dialog. The results become visible with the next render.
QCoro::Task<> WritingScriptDialog::loadAccounts(qint64 wantedId)
{
    const Json args = textAccounts();
    QCoro::Task<Json> searching = rpcApiAccountSearch(args);
    // The form stays up for the languages of the chosen model.
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching), LoadingStep{.keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    const Json remembered = aiaccounts::storedMap(kAccountPreference, writingScriptPlaceholder());
    const qint64 wanted = wantedId > 0 ? wantedId : intOf(remembered, "id");
    aichoice::AccountOptions accounts = aichoice::accountOptions(*reply, wanted);
    for (Json& option : accounts.options)
        ws_.options.push_back(std::move(option));
    // Without a matching account the placeholder is chosen, and the language request then goes out
    // with an empty name.
    ws_.chosen = accounts.chosen.is_null() ? writingScriptPlaceholder() : accounts.chosen;
    co_await loadLanguages();
}

// Replaces the language list with that of the chosen model. On failure it returns false and leaves
// the former list and the script's language untouched.
QCoro::Task<bool> WritingScriptDialog::loadLanguages()
{
    const Json args = languageRequest(ws_.chosen);
    QCoro::Task<Json> searching = rpcLanSearch(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching), LoadingStep{.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return false;
    ws_.languages = Json::array();
    for (const Json& l : listOf(*reply, "lan_list"))
        if (l.is_object())
            ws_.languages.push_back(l);
    // The script keeps its language only when the model offers it by that exact name.
    const std::string former = textOf(ws_.script, "language");
    // Cleared first and restored only on a match: a script in 英语 keeps it if the new model lists
    // 英语, otherwise it ends up with no language and id 0.
    ws_.script["language"] = "";
    ws_.languageId = 0;
    for (const Json& l : ws_.languages)
        if (textOf(l, "name") == former) {
            ws_.script["language"] = former;
            ws_.languageId = intOf(l, "id");
            break;
        }
    co_return true;
}

// Switches to the picked model. The value is taken as a copy because it must survive the waits.
// Picking may change the option list, so that list is taken over even when no model was picked in
// the end.
QCoro::Task<> WritingScriptDialog::changeModel(QString value)
{
    QPointer<WritingScriptDialog> self(this);
    const qint64 id = value.toLongLong();
    const Json options = ws_.options;
    aiaccounts::OptionPick pick = co_await aiaccounts::pickAccountOption(this, options, id);
    if (!self)
        co_return;
    ws_.options = pick.options;
    // Deleted in the account dialog: nothing is chosen, and the account has left the list.
    if (pick.deleted && intOf(ws_.chosen, "id") == id)
        ws_.chosen = writingScriptPlaceholder();
    if (!pick.picked) {
        // The dropdown already shows the new entry, so the redraw sets it back to the model still
        // held in ws_.chosen.
        render();
        co_return;
    }
    const Json option = pick.option;
    ws_.chosen = option;
    if (rememberChoice_ && aiaccounts::isUsable(option))
        aiaccounts::rememberAccount(kAccountPreference, option);
    // The placeholder has no languages of its own, so choosing it keeps the present list.
    if (intOf(option, "id") > 0) {
        co_await loadLanguages();
        if (!self)
            co_return;
    }
    if (!isFinished())
        render();
}

// Lets the user replace the whole script with an earlier one. The entries are listed by a readable
// form of their content, and the script is parsed again from the picked entry.
QCoro::Task<> WritingScriptDialog::pickScriptFromHistory()
{
    QPointer<WritingScriptDialog> self(this);
    const Json args = historyName();
    QCoro::Task<Json> searching = rpcScriptHistorySearch(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching), LoadingStep{.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply || isFinished())
        co_return;
    // Every entry is named after the history, so each shows its script instead.
    Json items = Json::array();
    for (const Json& h : listOf(*reply, "script_list")) {
        if (!h.is_object())
            continue;
        // The copy keeps "content" in full, so cutting the title to 80 characters does not shorten
        // the script that is later restored.
        Json item = h;
        const std::optional<Json> script = json::parse(textOf(h, "content"));
        // Content that is not a JSON object is listed as it stands, so the user can still see and
        // delete it; picking it only brings the message below.
        item["title"] = (script && script->is_object() ? writing::scriptPrompt(*script) : qtextOf(h, "content"))
                            .left(kHistoryLabelChars)
                            .toStdString();
        items.push_back(item);
    }
    ListPickerOptions o;
    o.width = kHistoryWidth;
    o.height = historyHeight_;
    o.onDelete = [self](QString id) { return aiaccounts::deleteScriptHistoryEntry(self.data(), std::move(id)); };
    o.label = aiaccounts::scriptHistoryLabel;
    auto picking = showListPickerDialog(this, QStringLiteral("历史指令"), new EmptyPlaceholder(QStringLiteral("暂无历史指令")),
                                        items, o);
    std::optional<Json> picked = co_await picking;
    if (!self || !picked)
        co_return;
    const std::optional<Json> script = json::parse(textOf(*picked, "content"));
    if (!script || !script->is_object()) {
        showInfoToast(QStringLiteral("该历史指令已损坏，无法使用"));
        co_return;
    }
    ws_.script = *script;
    for (const Json& l : ws_.languages)
        if (textOf(l, "name") == textOf(ws_.script, "language")) {
            ws_.languageId = intOf(l, "id");
            break;
        }
    render();
}

// Passes the present settings to the publish dialog and takes over its answer. An empty object
// means that publishing is off, which is also what renderScript() reads for the button's outline.
// The preference is written only when storePublish_ is set.
QCoro::Task<> WritingScriptDialog::editPublishSettings()
{
    QPointer<WritingScriptDialog> self(this);
    const Json current = ws_.publish;
    auto editing = showPublishSettingsDialog(this, current, false);
    std::optional<Json> result = co_await editing;
    if (!self)
        co_return;
    // Closed without a result: publishing is off.
    ws_.publish = result && result->is_object() ? *result : Json::object();
    if (storePublish_ && writingScriptPrefs())
        writingScriptPrefs()->setJson(kWritingScriptPublishPreference, ws_.publish);
    if (!isFinished())
        render();
}

// Submits the script in its flattened form and returns true only if a reply came through
// behindLoading(). The script itself is not changed.
QCoro::Task<bool> WritingScriptDialog::checkScript()
{
    const Json args = Json{{"prompt", writing::scriptPrompt(ws_.script).toStdString()}};
    QCoro::Task<Json> checking = rpcAiCheck(args);
    // The form stays up for the request the check lets through.
    QCoro::Task<std::optional<Json>> step =
        aichoice::behindLoading(this, std::move(checking), LoadingStep{.failAsInfo = true, .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    co_return reply.has_value();
}

// Stores the script as JSON, since the flattened form could not be parsed again when it is picked
// from the history. The reply is not looked at, so a failure here does not stop the caller.
QCoro::Task<> WritingScriptDialog::addScriptToHistory()
{
    const Json args = Json{{"name", kScriptPreference}, {"script", json::dump(ws_.script)}};
    auto adding = rpcScriptHistoryAdd(args);
    co_await adding;
}

// Adds a picked category to holder, which has to stay alive while the picker is open. Returns true
// only if something was added; a closed picker gives false silently, a duplicate gives false with
// a message. Redrawing is left to the caller.
QCoro::Task<bool> WritingScriptDialog::pickCategoryInto(Json* holder)
{
    QPointer<WritingScriptDialog> self(this);
    std::optional<Json> picked = co_await showCategoryTreePicker(this);
    if (!self || !picked || !picked->is_object())
        co_return false;
    if (!addPickedCategory(*holder, *picked)) {
        showErrorToast(QStringLiteral("当前分类已存在"));
        co_return false;
    }
    co_return true;
}

void WritingScriptDialog::render()
{
    renderScript();
}

void WritingScriptDialog::renderScript()
{
    const Json& s = ws_.script;
    // The items are set before the value, so that the chosen id is already among them.
    if (model_) {
        model_->setItems(ws_.options);
        model_->setValue(QString::number(intOf(ws_.chosen, "id")));
    }
    // Any mode other than "01" shows the section rows, but the 专业 box is ticked only for exactly
    // "02". A script without a mode therefore shows the section rows with neither box ticked.
    const bool simpleMode = textOf(s, "mode") == "01";
    simple_->setValue(simpleMode);
    professional_->setValue(textOf(s, "mode") == "02");
    sectionRow_->setVisible(!simpleMode);
    sectionWordsRow_->setVisible(!simpleMode);
    wordsRow_->setVisible(simpleMode);
    language_->setItems(ws_.languages);
    language_->setValue(ws_.languageId > 0 ? QString::number(ws_.languageId) : QString());
    // With no language id the dropdown is empty and this text shows instead, so a script's
    // language stays readable even when it is not selected in the list, as in "指定语种 英语".
    language_->combo()->setPlaceholderText(QStringLiteral("指定语种 ") + qtextOf(s, "language"));
    // Only values the fields do not hold already are written back, so a redraw keeps what is being typed.
    for (auto [field, key] : {std::pair{role_, "role"}, std::pair{style_, "style"}})
        if (field->text().trimmed() != qtextOf(s, key))
            field->setText(qtextOf(s, key));
    // Compares the parsed commands, not the raw text. A line break just typed after "a" still
    // parses to the single command "a", so the field is left alone and the break survives.
    if (commandLines(command_->text()) != listOf(s, "command"))
        command_->setText(commandText(s));
    for (auto [field, key] : {std::pair{section_, "section"}, std::pair{sectionWords_, "section_words"},
                              std::pair{words_, "words"}})
        if (writing::wholeNumber(field->text()) != std::optional<qint64>(intOf(s, key)))
            field->setText(numberShown(s, key));
    if (publishButton_)
        setOutlinedOnLook(publishButton_, !ws_.publish.empty());
}
