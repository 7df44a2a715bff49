/*
 * Edits one JSON form through a column of widgets, with data flowing both ways: widget callbacks
 * write into form_, and render copies form_ back into the widgets. The text and language callbacks
 * write only while live_ is set. Choosing models, generating titles and starting the generation
 * are left to the Actions supplied by the owner, and changed tells that owner about edits that
 * affect what render shows. The default lists serve both to fill empty fields in normalise and to
 * decide whether a reset link is visible.
 */
#include "building/AiSiteBuildForm.h"

#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLinesBoxHeight = 120;
constexpr int kScriptBoxHeight = 80;
constexpr int kTopRoom = 20;      // above the model button, as the page's gap around its columns
constexpr int kFieldGap = 10;     // between the fields; the room under the last one
constexpr int kScrollGutter = 8;  // room for the scroll bar right of the form
constexpr int kHeadGap = 12;      // the model button and the history link
constexpr int kAiSiteBuildFormLabelGap = 4;      // a field's label over its box
constexpr int kRingGap = 14;      // the link ring's label and choices

// Used by defaultForm and normalise alike, so a new form and a repaired one start with the same
// language.
Json defaultLanguage()
{
    return Json{{"id", 1}, {"name", "英文"}};
}

QString joined(const QStringList& lines)
{
    return lines.join(u'\n');
}

QString unixLines(QString text)
{
    // The pair has to be replaced before the single character: the other way round, "\r\n" would
    // turn into two line breaks. "a\r\nb\rc" becomes "a\nb\nc". Without this, a box with other
    // line endings would look different from the joined defaults.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QWidget* fieldLabel(const QString& text)
{
    TextView* label = buildBoldText(text);
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

// The id as text, because the dropdown reports and accepts its value as a string.
QString languageId(const Json& language)
{
    return QString::fromStdString(json::toText(json::find(language, "id") ? language["id"] : Json()).value_or(""));
}

} // namespace

// --- the defaults ---

const QStringList& AiSiteBuildForm::defaultStyles()
{
    // Built once and kept until the program ends, which the reset links rely on: they hold a
    // pointer to the list long after the constructor has returned. An entry must not contain a
    // line break, since the entries are joined one per line.
    static const QStringList l{
        QStringLiteral("极简主义"), QStringLiteral("复古风格"), QStringLiteral("现代科技感"), QStringLiteral("自然清新"),
        QStringLiteral("商务正式"), QStringLiteral("艺术涂鸦"), QStringLiteral("工业风"), QStringLiteral("扁平化"),
        QStringLiteral("拟物化"), QStringLiteral("未来主义"), QStringLiteral("日式禅意"), QStringLiteral("北欧风"),
        QStringLiteral("蒸汽波风格"), QStringLiteral("原木风"), QStringLiteral("波西米亚风"), QStringLiteral("赛博朋克"),
        QStringLiteral("温馨治愈"), QStringLiteral("暗黑系"), QStringLiteral("孟菲斯风格"), QStringLiteral("模块化设计")};
    return l;
}

const QStringList& AiSiteBuildForm::defaultColors()
{
    static const QStringList l{QStringLiteral("蓝色为主色调，搭配白色和浅灰色"), QStringLiteral("绿色为主色调，搭配米色和深棕色"),
                               QStringLiteral("红色为主色调，搭配黑色和灰色"), QStringLiteral("紫色为主色调，搭配银色和白色"),
                               QStringLiteral("橙色为主色调，搭配深蓝色和白色")};
    return l;
}

const QStringList& AiSiteBuildForm::defaultLayouts()
{
    static const QStringList l{QStringLiteral("左侧固定导航栏，右侧内容区"), QStringLiteral("顶部导航栏，内容区居中"),
                               QStringLiteral("卡片式布局，内容块独立"), QStringLiteral("分栏布局，多列展示"),
                               QStringLiteral("全屏横幅 + 滚动内容")};
    return l;
}

Json AiSiteBuildForm::defaultForm()
{
    Json f = Json::object();
    f["ai_ids"] = Json::array();
    f["ai_list"] = Json::array();
    f["script_title"] = "";
    // Style, color and layout start empty here; normalise is what fills them with the default
    // lines.
    f["style"] = "";
    f["color"] = "";
    f["layout"] = "";
    f["script"] = "";
    f["link"] = false;
    f["lang"] = defaultLanguage();
    return f;
}

void AiSiteBuildForm::normalise(Json& f)
{
    // This test comes first because the steps below look up and assign keys, which needs an
    // object. Anything else is replaced as a whole.
    if (!f.is_object())
        f = defaultForm();
    if (!f.contains("lang") || !f["lang"].is_object())
        f["lang"] = defaultLanguage();
    const std::pair<const char*, const QStringList*> lines[] = {
        {"style", &defaultStyles()}, {"color", &defaultColors()}, {"layout", &defaultLayouts()}};
    // Empty counts as unset, so a form saved with a cleared style box gets the full default list
    // again when it passes through here. The "script" field is not in the list because it may stay
    // empty.
    for (const auto& [key, defaults] : lines)
        if (textOf(f, key).empty())
            f[key] = joined(*defaults).toStdString();
    // The two lists are checked one by one: a broken "ai_list" becomes an empty array while a
    // valid "ai_ids" is kept.
    for (const char* key : {"ai_ids", "ai_list"})
        if (!f.contains(key) || !f[key].is_array())
            f[key] = Json::array();
}

// --- the widgets ---

AiSiteBuildForm::AiSiteBuildForm(Json& form, const Json& languages, Actions actions, QWidget* parent)
    : QWidget(parent)
    , form_(form)
    , languages_(languages)
    , actions_(std::move(actions))
{
    QPointer<AiSiteBuildForm> self(this);
    QVBoxLayout* col = lay::column(this, kFieldGap);
    col->setContentsMargins(QMargins(0, kTopRoom, kScrollGutter, kFieldGap));

    QHBoxLayout* top = lay::row(nullptr, kHeadGap);
    models_ = actionButton(QStringLiteral("点击选择AI模型"), QStringLiteral("modelButton"), &Actions::chooseModels);
    top->addWidget(models_);
    history_ = buildIconTextLink(icon::history, [self] {
        if (self && self->actions_.showHistory)
            self->actions_.showHistory();
    }, QStringLiteral("历史指令"), {.accent = true});
    history_->setObjectName(QStringLiteral("historyLink"));
    top->addWidget(history_);
    top->addStretch(1);
    col->addLayout(top);

    FormDropdownOptions lo;
    lo.hint = QStringLiteral("请指定语种");
    lo.onChange = [self](const QString& value) {
        if (!self || !self->live_)
            return;
        // The form stores the whole language record, not just its id, so the chosen value is
        // looked up among the languages. A value that matches none leaves the form's language as
        // it was.
        for (const Json& l : json::asList(self->languages_))
            if (languageId(l) == value) {
                self->form_["lang"] = l;
                break;
            }
    };
    language_ = new FormDropdown(lo);
    language_->setObjectName(QStringLiteral("languageField"));
    col->addWidget(language_);

    FormTextFieldOptions to = dialogField(QStringLiteral("输入生成网站标题的指令，可以是产品名称、主营项目等"));
    to.multilineBox = true;
    to.boxHeight = kScriptBoxHeight;
    to.onChange = [self](const QString& t) {
        if (self && self->live_)
            self->form_["script_title"] = t.toStdString();
    };
    titleScript_ = new FormTextField(to);
    titleScript_->setObjectName(QStringLiteral("titleScriptField"));
    col->addWidget(titleScript_);

    // The 0 is a placeholder until render supplies the number of rows.
    titles_ = actionButton(QStringLiteral("生成0个网站标题"), QStringLiteral("titlesButton"), &Actions::generateTitles);
    col->addWidget(titles_, 0, Qt::AlignLeft);

    // "风格" and "色系", then "布局" and "其它", two by two.
    struct Lines {
        const char* key;
        const char* label;
        const QStringList* defaults;
    };
    // The order decides the placing: entries 0 and 1 share the first row, 2 and 3 the second. A
    // null defaults pointer marks free text, which gets no reset link, keeps its line endings as
    // typed and does not report its edits through changed.
    const Lines fields[] = {{"style", "风格", &defaultStyles()},
                            {"color", "色系", &defaultColors()},
                            {"layout", "布局", &defaultLayouts()},
                            {"script", "其它", nullptr}};
    QHBoxLayout* pair = nullptr;
    for (int i = 0; i < 4; ++i) {
        const Lines& f = fields[i];
        if (i % 2 == 0) {
            pair = lay::row(nullptr, kFieldGap);
            col->addLayout(pair);
        }
        // The callbacks below outlive the local array, so they capture this copy of the key and
        // the pointer to the static list rather than the entry itself.
        const QString key = QString::fromLatin1(f.key);
        auto* cell = new QWidget;
        QVBoxLayout* cellCol = lay::column(cell, kAiSiteBuildFormLabelGap);
        auto* head = new QHBoxLayout;
        QWidget* label = fieldLabel(QString::fromUtf8(f.label));
        head->addWidget(label);
        head->addStretch(1);
        if (f.defaults) {
            const QStringList* defaults = f.defaults;
            // A small link on the label's line: showing or hiding it never moves the field below.
            TextView* reset = buildPlainText(QStringLiteral("重置"), {.color = st::indigo, .maxLines = 1});
            reset->setPixelSize(st::textSmall);
            // The link keeps its own width but is never taller than the label beside it, so it
            // cannot stretch the heading line and push its box below the one next to it.
            reset->setFixedSize(reset->sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, label->sizeHint().height())));
            reset->setTapAction([self, key, defaults] {
                if (!self)
                    return;
                // The form is written first and the box second, so both hold the default lines by
                // the time changed is reported.
                self->form_[key.toStdString()] = joined(*defaults).toStdString();
                self->lines_[key]->setText(joined(*defaults));
                self->changed();
            });
            QSizePolicy keep = reset->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            reset->setSizePolicy(keep);
            reset->setObjectName(QStringLiteral("reset_") + key);
            reset->setProperty("role", QStringLiteral("reset"));
            head->addWidget(reset, 0, Qt::AlignVCenter);
            resets_[key] = reset;
        }
        cellCol->addLayout(head);
        FormTextFieldOptions fo = dialogField(f.defaults ? QStringLiteral("一行一个\n多行支持随机选择。")
                                                         : QStringLiteral("其它补充指令，可留空"));
        fo.multilineBox = true;
        fo.boxHeight = kLinesBoxHeight;
        // Copied into a flag because the callback needs only to know whether the field is a list
        // of lines.
        const bool lines = f.defaults != nullptr;
        fo.onChange = [self, key, lines](const QString& t) {
            if (!self || !self->live_)
                return;
            // Lists are stored with plain "\n" so that render can compare them with the joined
            // defaults.
            self->form_[key.toStdString()] = (lines ? unixLines(t) : t).toStdString();
            if (lines)
                self->changed();
        };
        auto* field = new FormTextField(fo);
        field->setObjectName(key + QStringLiteral("Field"));
        lines_[key] = field;
        cellCol->addWidget(field);
        pair->addWidget(cell, 1);
    }

    QHBoxLayout* ring = lay::row(nullptr, kRingGap);
    ring->addWidget(fieldLabel(QStringLiteral("轮链")));
    // "开启" and "关闭" are one switch: each sets the link ring its way.
    auto ringBox = [self](const QString& label, bool value, const QString& name) {
        FormCheckboxOptions o;
        o.label = buildPlainText(label, {.color = st::black87, .maxLines = 1});
        // The box's own new state is ignored. Tapping "开启" when it is already ticked still sets
        // the link to true, and render then sets both boxes from that one value, so they cannot
        // both be on or both be off.
        o.onChange = [self, value](bool) {
            if (!self)
                return;
            self->form_["link"] = value;
            self->changed();
        };
        auto* box = new FormCheckbox(o);
        box->setObjectName(name);
        return box;
    };
    linkOn_ = ringBox(QStringLiteral("开启"), true, QStringLiteral("linkOn"));
    linkOff_ = ringBox(QStringLiteral("关闭"), false, QStringLiteral("linkOff"));
    ring->addWidget(linkOn_);
    ring->addWidget(linkOff_);
    ring->addStretch(1);
    col->addLayout(ring);

    generate_ = actionButton(QStringLiteral("生成网站代码"), QStringLiteral("generateButton"), &Actions::startGeneration);
    col->addWidget(generate_, 0, Qt::AlignLeft);
    col->addStretch(1);
}

// Takes a pointer to a member of Actions, so one helper serves all three buttons. The function is
// looked up at the press, and an empty one makes the button do nothing.
QPushButton* AiSiteBuildForm::actionButton(const QString& text, const QString& name,
                                           std::function<void()> Actions::*action)
{
    QPointer<AiSiteBuildForm> self(this);
    QPushButton* b = buildPrimaryButton(text, [self, action] {
        if (self && self->actions_.*action)
            (self->actions_.*action)();
    });
    b->setObjectName(name);
    return b;
}

void AiSiteBuildForm::changed() const
{
    if (actions_.changed)
        actions_.changed();
}

void AiSiteBuildForm::setLanguages(const Json& languages)
{
    // Replaces only the items on offer; the selected one is set by render from the form.
    language_->setItems(languages);
}

FormTextField* AiSiteBuildForm::field(const QString& key) const
{
    // Uses find because indexing would insert an empty entry for an unknown key, which a const
    // method cannot do. An unknown key gives null.
    auto it = lines_.find(key);
    return it == lines_.end() ? nullptr : it->second;
}

QWidget* AiSiteBuildForm::resetButton(const QString& key) const
{
    // "script" gives null here, although it has a field, because it has no default lines to go
    // back to.
    auto it = resets_.find(key);
    return it == resets_.end() ? nullptr : it->second;
}

// Carries the form into the widgets. The number of title rows is passed in because the form does
// not hold it.
void AiSiteBuildForm::render(std::size_t rows)
{
    const std::size_t chosen = json::asList(form_["ai_ids"]).size();
    models_->setText(chosen == 0 ? QStringLiteral("点击选择AI模型") : QStringLiteral("已选择%1个模型").arg(chosen));
    language_->setValue(languageId(mapOf(form_, "lang")));
    // The text is set only when it differs, so a render triggered while the user is typing does
    // not rewrite the box under the cursor.
    if (titleScript_->text() != qtextOf(form_, "script_title"))
        titleScript_->setText(qtextOf(form_, "script_title"));
    titles_->setText(QStringLiteral("生成%1个网站标题").arg(rows));
    const std::pair<QString, const QStringList*> lines[] = {{QStringLiteral("style"), &defaultStyles()},
                                                            {QStringLiteral("color"), &defaultColors()},
                                                            {QStringLiteral("layout"), &defaultLayouts()},
                                                            {QStringLiteral("script"), nullptr}};
    for (const auto& [key, defaults] : lines) {
        const QString text = qtextOf(form_, key.toStdString());
        FormTextField* f = lines_[key];
        // The box's text is brought to plain line breaks before the comparison, so a mere
        // difference in line endings does not count as a change and cause a rewrite.
        if (unixLines(f->text()) != text)
            f->setText(text);
        // The link shows as soon as the text departs from the joined defaults, for instance when
        // one of the five colour lines is deleted, and hides again when the text matches exactly.
        if (defaults)
            resets_[key]->setVisible(text != joined(*defaults));
    }
    const bool link = boolOf(form_, "link");
    linkOn_->setValue(link);
    linkOff_->setValue(!link);
}
