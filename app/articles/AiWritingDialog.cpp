/*
 * Runs two dialogs: one turns typed or generated lines into article rows, the other collects rows
 * with a model, categories and a script, and queues each filled row as a writing task. Row edits
 * go straight into rows_, with the row widgets rebuilt from it when rows are added, removed or
 * replaced; template_ holds the shared categories and the values handed to manual writing.
 * Starting checks the input first, then stores the script, asks about publishing, adds the tasks
 * one after another and finally requests publishing for the ids that were created. Since the
 * dialog can close during an await, the coroutines hold a QPointer to it and test it before
 * touching members again.
 */
#include "articles/AiWritingDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccounts.h"
#include "articles/CategoryChips.h"
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/ArticleRpc.h"
#include "core/Preferences.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FieldRoom.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int kWidth = 780;
constexpr int kHeight = 560;
constexpr int kAiWritingLabelWidth = 60;
// Also sets how far a row's second line is indented, so the keywords box starts under the title
// box.
constexpr int kRowLabelWidth = 50;
constexpr int kCommandHeight = 160;
constexpr int kScriptWidth = 280; // the script column: its longest hint ("分成几个章节撰写，比如 3") shows whole
constexpr int kScrollAfter = 237; // the row list scrolls to a new row once it is taller than this
constexpr int kBatchWidth = 700;
constexpr int kBatchHeight = 470;
const QMargins kRowFieldPadding{10, 6, 10, 6};
constexpr int kColumnGap = 14;                        // the rows' column and the script's column
constexpr QMargins kScrollBarRoom{0, 0, 6, 0};        // between a scrolling column and its scroll bar
constexpr int kDividerWidth = 1;
constexpr QMargins kRowInsets{0, 4, 0, 6};            // one article's two lines in the row list
constexpr QMargins kTakeInsets{0, 0, 4, 4};           // "提取" inside the keywords box's lower right corner
constexpr int kTakeGap = 4;                           // between the keywords' text and "提取"
// Start removes this entry when publishing is off; the constructor reads it back as the publish
// map, so a later dialog opens with the stored choice.
const char* const kPublishPreference = "article_start_publish";
const char* const kTitleAskPreference = "article_make_title_ask";

Preferences* prefs() { return AppGlobals::appPreferences; }

Json emptyRow()
{
    // Carries no "_template" mark, so a row made from this sends no categories unless the caller
    // adds the mark.
    return Json{{"title", ""}, {"keywords", Json::array()}};
}

QString keywordsText(const Json& row)
{
    // Joins with plain commas, so ["tea", "green tea"] becomes "tea,green tea". An entry that does
    // not convert to text becomes an empty part instead of stopping the list.
    QStringList parts;
    for (const Json& k : listOf(row, "keywords"))
        parts << json::q(json::toText(k).value_or(""));
    return parts.join(QLatin1Char(','));
}

Json titleRequest(qint64 apiId, const QString& instruction)
{
    // One array element per line of the instruction: "a\nb" is sent as ["a", "b"]. Blank lines in
    // the middle stay as empty strings; the caller has already trimmed the ends.
    Json ask = Json::array();
    for (const QString& line : instruction.split(QLatin1Char('\n')))
        ask.push_back(line.toStdString());
    return Json{{"api_id", apiId}, {"ask", ask}};
}

Json keywordsRequest(qint64 apiId, const Json& row)
{
    return Json{{"api_id", apiId}, {"content", textOf(row, "title")}};
}

Json takenKeywords(const Json& reply)
{
    // The backend's list goes through the same cleaning as the keywords of a queued row. A reply
    // without usable keywords yields an empty list, which then replaces what the row had.
    return writing::cleanKeywords(listOf(reply, "keywords"));
}

// The editor stays on the stack after the dialog is gone.
QCoro::Task<> openEditor(Json args)
{
    // With no navigator there is nowhere to push the page, so the call quietly ends. The arguments
    // are taken by value and no dialog member is used, which lets this run on after the dialog has
    // finished.
    Navigator* nav = Navigator::current();
    if (!nav)
        co_return;
    const std::optional<Json> arg = args;
    QCoro::Task<Json> pushed = nav->push(QStringLiteral("/article/edit"), arg);
    co_await pushed;
}

QString rowNumberText(int index)
{
    return QString::number(index + 1);
}

} // namespace

// ---- batch titles ----

Json AiBatchTitleDialog::parseTitleLines(const QString& text)
{
    // Line ends and full-width bars are unified first, so pasted text splits the same way whatever
    // its source. "A｜｜｜x,y" becomes "A|||x,y" and gives title "A" with the keywords after the
    // bars; "B" alone gives title "B" and no keywords.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QStringLiteral("｜"), QStringLiteral("|"));
    Json rows = Json::array();
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        // Blank lines make no row, so a trailing line break does not add an empty article.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QStringLiteral("|||"));
        Json row = Json::object();
        row["title"] = parts[0].toStdString();
        // Keywords count only when the separator occurs exactly once. "A|||x|||y" has three parts,
        // so the row keeps title "A" and gets an empty keyword list.
        row["keywords"] = parts.size() == 2 ? writing::splitKeywords(parts[1]) : Json::array();
        rows.push_back(row);
    }
    return rows;
}

// The instruction starts from the one last stored and the titles box from the text the caller
// passes in. Both are mirrored into members on each change, so generating and submitting read the
// members, not the widgets.
AiBatchTitleDialog::AiBatchTitleDialog(qint64 accountId, const QString& titles, QWidget* parent)
    : SimpleDialog(QStringLiteral("批量生成标题"), parent)
    , accountId_(accountId)
    , instructionText_(prefs() ? prefs()->getText(kTitleAskPreference).value_or(QString()) : QString())
    , titlesText_(titles)
{
    setObjectName(QStringLiteral("aiBatchTitleDialog"));
    styleDialogSheet(this);
    QPointer<AiBatchTitleDialog> self(this);
    form_ = new Form(this);

    auto* body = new QWidget;
    body->setFixedSize(kBatchWidth - 50, kBatchHeight - 70);
    QVBoxLayout* col = lay::column(body, st::gap);
    FormTextFieldOptions io = dialogField(QStringLiteral("通过指令生成文章标题，举例：\n第1种：请根据标题 xxx 生成10个英文文章标题\n"
                                                         "第2种：请根据关键词 xxx、xxx、xxx 生成10个英文文章标题"));
    io.maxLines = 3;
    io.initialText = instructionText_;
    io.onChange = [self](const QString& t) {
        if (self)
            self->instructionText_ = t;
    };
    instruction_ = new FormTextField(io);
    instruction_->setObjectName(QStringLiteral("instructionField"));
    col->addWidget(instruction_);
    generate_ = buildSecondaryButton(QStringLiteral("↓↓ 生成标题 ↓↓"), [self] {
        if (self)
            launch(self->generateBatchTitles());
    }, st::indigo);
    generate_->setObjectName(QStringLiteral("generateButton"));
    col->addWidget(generate_, 0, Qt::AlignHCenter);

    QPushButton* back = buildSecondaryButton(QStringLiteral("返回"), [self] {
        if (self && !self->isFinished())
            self->finish();
    });
    back->setObjectName(QStringLiteral("backButton"));
    submit_ = buildSubmitButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submitBatchTitles();
    });

    FormTextFieldOptions to = dialogField(QStringLiteral("可以手动输入标题，回车换行一行一个。\n\n举例：\n文章1标题｜｜｜文章1关键词多个用，隔开\n"
                                                         "文章2标题｜｜｜文章2关键词多个用，隔开"));
    to.multilineBox = true;
    // The box takes what the body has left, so its lower border and scroll arrow stay in view.
    const int buttonRow = qMax(back->sizeHint().height(), submit_->sizeHint().height());
    // The body stacks four parts, instruction, generate button, titles box and button row, hence
    // three gaps. The body height is 470 - 70 = 400, and whatever the other three parts and the
    // gaps do not use goes to the box. A further row in this column has to be subtracted here too.
    to.boxHeight = body->height() - instruction_->sizeHint().height() - generate_->sizeHint().height() - buttonRow
                   - 3 * st::gap;
    to.initialText = titlesText_;
    to.onChange = [self](const QString& t) {
        if (self)
            self->titlesText_ = t;
    };
    // Does more than check: text that passes is written to titlesText_ with unified line ends and
    // bars. submitBatchTitles therefore parses the text that was just validated, even if no change
    // callback had reported it.
    to.validator = [self](const QString& t) -> std::optional<QString> {
        if (QString(t).remove(QLatin1Char(' ')).isEmpty())
            return QStringLiteral("请输入内容");
        if (self) {
            QString stored = t;
            stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            self->titlesText_ = stored.replace(QStringLiteral("｜"), QStringLiteral("|"));
        }
        return std::nullopt;
    };
    titles_ = form_->add(new FormTextField(to));
    titles_->setObjectName(QStringLiteral("titlesField"));
    col->addWidget(titles_, 1);
    addButtonRow(col, {back, submit_});
    contentLayout()->addWidget(body);
}

QCoro::Task<> AiBatchTitleDialog::generateBatchTitles()
{
    QPointer<AiBatchTitleDialog> self(this);
    // The trimmed copy is what gets checked, sent and stored. Taking it before the first await
    // also means that typing during the requests does not change which instruction is used.
    const QString instruction = instructionText_.trimmed();
    if (instruction.isEmpty()) {
        showInfoToast(QStringLiteral("请输入指令"));
        co_return;
    }
    // The account is fixed when this dialog is built, so a missing one can only be chosen in the
    // dialog behind it.
    if (accountId_ <= 0) {
        showInfoToast(QStringLiteral("请返回上一步选择GPT"));
        co_return;
    }
    const Json checkArgs = Json{{"prompt", instruction.toStdString()}};
    QCoro::Task<Json> checking = rpcAiCheck(checkArgs);
    // The titles are asked for only once the instruction passed the check, behind the same loading form.
    QCoro::Task<std::optional<Json>> checkStep =
        aichoice::behindLoading(this, std::move(checking), {.failAsInfo = true, .keepOpen = true});
    const std::optional<Json> checked = co_await checkStep;
    if (!checked)
        co_return;
    // The second request depends on the first: a failed check returns above and no titles are
    // requested. This step omits keepOpen because no request follows it.
    const Json makeArgs = titleRequest(accountId_, instruction);
    QCoro::Task<Json> making = rpcAiTitleMake(makeArgs);
    QCoro::Task<std::optional<Json>> makeStep = aichoice::behindLoading(this, std::move(making), {.failAsInfo = true});
    const std::optional<Json> made = co_await makeStep;
    if (!made)
        co_return;
    // Entries that are empty or do not convert to text are dropped. If none are left, the titles
    // box and the stored instruction stay as they were.
    QStringList titles;
    for (const Json& t : listOf(*made, "title_list"))
        if (auto text = json::toText(t); text && !text->empty())
            titles << json::q(*text);
    if (titles.isEmpty()) {
        showInfoToast(QStringLiteral("GPT无法理解指令，请优化指令。"));
        co_return;
    }
    // Generated titles replace the whole box, including lines typed by hand. The instruction is
    // stored only now, so one that produced no titles does not become the next default.
    titlesText_ = titles.join(QLatin1Char('\n'));
    titles_->setText(titlesText_);
    if (Preferences* p = prefs())
        p->setText(kTitleAskPreference, instruction);
}

void AiBatchTitleDialog::submitBatchTitles()
{
    // The finished test comes first so that a second press cannot finish the dialog twice.
    // Validation must precede parsing because it also refreshes titlesText_.
    if (isFinished() || !form_->validate())
        return;
    finish(parseTitleLines(titlesText_));
}

// ---- the writing dialog ----

Json AiWritingDialog::excludedIds(QList<qint64> ids)
{
    // Lists the ids strictly between the smallest and largest that are not in the input. For {8,
    // 3, 5} the sorted list is 3, 5, 8 and the result is [4, 6, 7]. Empty input, a single id or an
    // unbroken run gives an empty array.
    std::sort(ids.begin(), ids.end());
    Json out = Json::array();
    if (ids.isEmpty())
        return out;
    // Walks the sorted ids alongside the counter, so each is passed once. The inner loop also
    // steps over duplicates: with {3, 3, 5}, both 3s are skipped when id reaches 4, and 4 is
    // reported.
    qsizetype next = 0;
    for (qint64 id = ids.first(); id < ids.last(); ++id) {
        while (next < ids.size() && ids[next] < id)
            ++next;
        if (next < ids.size() && ids[next] == id)
            continue;
        out.push_back(id);
    }
    return out;
}

AiWritingDialog::AiWritingDialog(const Json& args, QWidget* parent)
    : WritingScriptDialog(QStringLiteral("GPT写文章"), parent)
{
    setObjectName(QStringLiteral("aiWritingDialog"));
    storePublish_ = true;
    historyHeight_ = 500;
    sectionLengthInfo_ = true;
    QPointer<AiWritingDialog> self(this);

    // Categories live here once, not in each row. Rows marked "_template" pick up the category
    // keys when they are queued, so a category added later still reaches them.
    template_ = Json{{"title", ""}, {"keywords", Json::array()}, {"cate_keys", Json::array()}, {"cate_list", Json::array()}};
    // Rows from "keyword_list" share the template's categories; otherwise the one row is the template itself.
    if (const Json* list = json::find(args, "keyword_list"); list && list->is_array()) {
        // One row per entry, each with an empty title and its own keywords. All of them carry the
        // mark, so all are queued with the shared categories.
        for (const Json& text : *list) {
            Json row = emptyRow();
            row["keywords"] = writing::splitKeywords(json::q(json::toText(text).value_or("")));
            row["_template"] = true;
            rows_.push_back(row);
        }
    } else {
        Json row = emptyRow();
        row["keywords"] = writing::cleanKeywords(listOf(args, "keywords"));
        row["_template"] = true;
        rows_.push_back(row);
    }
    // The script falls back to the defaults when none is stored. It is only written back by
    // startAiWriting once the script check has passed, so closing the dialog does not store edits
    // through this path.
    ws_.script = writing::readWritingScript().value_or(writing::defaultScript());
    ws_.publish = aiaccounts::storedMap(kPublishPreference, Json::object());

    auto* body = new QWidget;
    body->setFixedSize(kWidth - 50, kHeight - 60);
    QHBoxLayout* cols = lay::row(body, kColumnGap);

    QVBoxLayout* left = lay::column(nullptr, st::gap);
    left->addWidget(formRow(QStringLiteral("模型"), buildModelDropdown(QStringLiteral("请选择GPT模型")), kAiWritingLabelWidth));
    addCategory_ = buildCategoryLink(QStringLiteral("添加分类"), QStringLiteral("添加文章分类"), "addCategory", [self] {
        if (self)
            launch(self->addWritingCategory());
    });
    chips_ = new CategoryChips(addCategory_);
    left->addWidget(formRow(QStringLiteral("分类"), chips_, kAiWritingLabelWidth));

    auto* rowHolder = new QWidget;
    rowColumn_ = lay::column(rowHolder);
    rowColumn_->setContentsMargins(kScrollBarRoom);
    // The stretch stays last and takes spare height, which keeps the rows at the top. rebuildRows
    // inserts by index to stay in front of it.
    rowColumn_->addStretch(1);
    rowScroll_ = new QScrollArea;
    rowScroll_->setObjectName(QStringLiteral("rowList"));
    rowScroll_->setFrameShape(QFrame::NoFrame);
    rowScroll_->setWidgetResizable(true);
    rowScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowScroll_->setWidget(rowHolder);
    // A rebuilt list gets its new scroll range only when it is laid out, so a position set right
    // after the rebuild can be cut short. Reapplying the target on each range change completes the
    // move. A scroll action by the user clears the target, otherwise the next range change would
    // pull the list back.
    connect(rowScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { applyRowScroll(); });
    connect(rowScroll_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { rowScrollTarget_.reset(); });
    left->addWidget(rowScroll_, 1);
    QHBoxLayout* rowButtons = lay::row(nullptr, st::gap);
    batch_ = buildSecondaryButton(QStringLiteral("批量生成标题"), [self] {
        if (self)
            launch(self->showBatchTitleDialog());
    }, st::indigo);
    batch_->setObjectName(QStringLiteral("batchButton"));
    addRow_ = buildSecondaryButton(QStringLiteral("+ 继续增加文章"), [self] {
        if (self)
            self->addWritingRow();
    }, st::indigo);
    addRow_->setObjectName(QStringLiteral("addRowButton"));
    rowButtons->addWidget(batch_);
    rowButtons->addWidget(addRow_);
    rowButtons->addStretch(1);
    left->addLayout(rowButtons);
    cols->addLayout(left, 1);

    auto* divider = new QFrame;
    divider->setFixedWidth(kDividerWidth);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, st::divider);
    divider->setPalette(pal);
    cols->addWidget(divider);

    auto* rightHolder = new QWidget;
    QVBoxLayout* right = lay::column(rightHolder, st::gapItem);
    right->setContentsMargins(kScrollBarRoom);
    addScriptRows(right, kAiWritingLabelWidth - 20, kCommandHeight);
    right->addWidget(formRow(QStringLiteral("发布"), buildPublishButton(), kAiWritingLabelWidth - 20));
    right->addStretch(1);
    auto* rightScroll = new QScrollArea;
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setWidgetResizable(true);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightScroll->setWidget(rightHolder);
    rightScroll->setFixedWidth(kScriptWidth);
    QVBoxLayout* rightColumn = lay::column(nullptr, st::gap);
    rightColumn->addWidget(rightScroll, 1);
    manual_ = buildSecondaryButton(QStringLiteral("人工撰写"), [self] {
        if (self)
            self->openManualWriting();
    });
    manual_->setObjectName(QStringLiteral("manualButton"));
    start_ = buildSubmitButton(QStringLiteral("开始写作"), [self] {
        if (self)
            launch(self->startAiWriting());
    });
    start_->setObjectName(QStringLiteral("startButton"));
    addButtonRow(rightColumn, {manual_, start_});
    cols->addLayout(rightColumn, 0);
    contentLayout()->addWidget(body);

    // Rows, chips and script fields must exist before these calls. open() comes last because a
    // QCoro task runs at once up to its first suspension, and it ends by rendering again.
    rebuildRows();
    render();
    launch(open());
}

QCoro::Task<> AiWritingDialog::open()
{
    QPointer<AiWritingDialog> self(this);
    // The dialog is usable while the accounts load. It may be closed or destroyed meanwhile, so
    // both are ruled out before drawing again with the loaded list.
    co_await loadAccounts(0);
    if (!self || isFinished())
        co_return;
    render();
}

void AiWritingDialog::render()
{
    // Refreshes the script side and the category chips but leaves the article rows alone. Adding
    // or removing a category therefore does not rebuild the text fields; changes to the number of
    // rows need rebuildRows as well.
    renderScript();
    QPointer<AiWritingDialog> self(this);
    chips_->setCategories(template_["cate_list"], [self](const QString& key) {
        if (!self)
            return;
        removeCategoryKey(self->template_, key);
        self->render();
    });
}

void AiWritingDialog::rebuildRows()
{
    // Deletion is deferred because this can run from a click on a button inside one of these rows,
    // and deleting the sender during its own signal would be invalid. Hiding takes the old rows
    // out of the layout's space until they are gone.
    for (QWidget* w : rowWidgets_) {
        w->hide();
        w->deleteLater();
    }
    rowWidgets_.clear();
    // New fields report their text while they are set up; the rows already hold it.
    rebuilding_ = true;
    QPointer<AiWritingDialog> self(this);
    // The last remaining row has no delete button, matching the guard in removeWritingRow.
    const bool removable = rows_.size() >= 2;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const Json& r = rows_[size_t(i)];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("articleRow"));
        row->setFixedHeight(rowHeight);
        QVBoxLayout* rl = lay::column(row, st::gapIcon);
        rl->setContentsMargins(kRowInsets);
        QHBoxLayout* top = lay::row(nullptr, st::gapRow);
        TextView* label = buildPlainText(QStringLiteral("文章") + rowNumberText(i), {.color = st::black87, .maxLines = 1});
        label->setFixedWidth(kRowLabelWidth);
        top->addWidget(label);
        FormTextFieldOptions to = dialogField(QStringLiteral("输入文章") + rowNumberText(i) + QStringLiteral("标题"));
        to.initialText = qtextOf(r, "title");
        to.padding = kRowFieldPadding;
        // The callbacks keep the row's position, not the row. Every insertion, removal or
        // replacement in rows_ must therefore be followed by a rebuild, or edits would land in the
        // wrong article.
        to.onChange = [self, i](const QString& t) {
            if (self)
                self->storeRowTitle(i, t);
        };
        auto* title = new FormTextField(to);
        title->setObjectName(QStringLiteral("rowTitle"));
        top->addWidget(title, 1);
        if (removable) {
            IconButton* remove = buildIconButton(icon::deleteIcon, [self, i] {
                if (self)
                    self->removeWritingRow(i);
            }, {.iconSize = 18, .tooltip = QStringLiteral("删除"), .color = st::greyDark});
            remove->setProperty("role", QStringLiteral("removeRow"));
            top->addWidget(remove);
        }
        rl->addLayout(top);
        QHBoxLayout* bottom = lay::row(nullptr, st::gapRow);
        bottom->addSpacing(kRowLabelWidth + st::gapRow);
        FormTextFieldOptions ko = dialogField(QStringLiteral("请输入文章") + rowNumberText(i)
                                              + QStringLiteral("需要包含的关键词 多个用,隔开"));
        ko.maxLines = 2;
        ko.padding = kRowFieldPadding;
        ko.initialText = keywordsText(r);
        ko.onChange = [self, i](const QString& t) {
            if (self)
                self->storeRowKeywords(i, t);
        };
        auto* keywords = new FormTextField(ko);
        keywords->setObjectName(QStringLiteral("rowKeywords"));
        // "提取" sits inside the keywords box at its lower right; the text keeps clear of it.
        keywords->textEdit()->setProperty("room", QStringLiteral("endButton"));
        auto* keywordBox = new QWidget;
        QGridLayout* kg = lay::grid(keywordBox);
        kg->addWidget(keywords, 0, 0);
        QPushButton* take = buildSecondaryButton(QStringLiteral("提取"), [self, i] {
            if (self)
                launch(self->confirmRowKeywordExtraction(i));
        }, st::indigo);
        take->setToolTip(QStringLiteral("从标题提取关键词"));
        take->setProperty("role", QStringLiteral("takeKeywords"));
        // As wide as the room the text leaves it, less the gap to the text and the inset.
        take->setFixedWidth(st::fieldEndButtonRoom - kTakeInsets.right() - kTakeGap);
        auto* takeHolder = new QWidget;
        QHBoxLayout* th = lay::row(takeHolder);
        th->setContentsMargins(kTakeInsets);
        th->addWidget(take);
        // Placed in the same grid cell as the text field, so the two overlap and the button adds
        // no width or height to the row.
        kg->addWidget(takeHolder, 0, 0, Qt::AlignRight | Qt::AlignBottom);
        bottom->addWidget(keywordBox, 1);
        rl->addLayout(bottom);
        rowColumn_->insertWidget(i, row);
        rowWidgets_ << row;
    }
    rebuilding_ = false;
}

void AiWritingDialog::storeRowTitle(int index, const QString& text)
{
    // Text reported during a rebuild is ignored, as is an index that no longer exists, which a
    // callback from a replaced row could still carry.
    if (!rebuilding_ && index >= 0 && index < int(rows_.size()))
        rows_[size_t(index)]["title"] = text.toStdString();
}

void AiWritingDialog::storeRowKeywords(int index, const QString& text)
{
    // Keywords are split on each change and stored as a list. The field is not rewritten from that
    // list while typing, so the cursor and unfinished text are left in place.
    if (!rebuilding_ && index >= 0 && index < int(rows_.size()))
        rows_[size_t(index)]["keywords"] = writing::splitKeywords(text);
}

void AiWritingDialog::keepTemplateValues(const Json& row)
{
    // Saves the title and keywords of a marked row that is about to disappear, so manual writing
    // can still open with them. Other rows leave the template untouched.
    if (!boolOf(row, "_template"))
        return;
    template_["title"] = textOf(row, "title");
    template_["keywords"] = listOf(row, "keywords");
}

void AiWritingDialog::scrollRowsTo(int y)
{
    rowScrollTarget_ = y;
    applyRowScroll();
}

void AiWritingDialog::applyRowScroll()
{
    // The target is kept after it has been applied, because several range changes can follow one
    // rebuild.
    if (!rowScrollTarget_)
        return;
    QScrollBar* bar = rowScroll_->verticalScrollBar();
    // A negative target means the end of the list. Others are capped for now: a target of 240 with
    // a maximum of 180 goes to 180, then to 240 once the range has grown that far.
    bar->setValue(*rowScrollTarget_ < 0 ? bar->maximum() : qMin(*rowScrollTarget_, bar->maximum()));
}

void AiWritingDialog::addWritingRow()
{
    // Read before the rebuild, since the new row is expected to extend the range by one row
    // height. The old maximum plus rowHeight is thus where the new row shows at the bottom.
    const int before = rowScroll_->verticalScrollBar()->maximum();
    rows_.push_back(emptyRow());
    rebuildRows();
    render();
    if (rowScroll_->viewport()->height() > kScrollAfter || int(rows_.size()) * rowHeight > kScrollAfter)
        scrollRowsTo(before + rowHeight);
}

void AiWritingDialog::removeWritingRow(int index)
{
    if (index < 0 || index >= int(rows_.size()) || rows_.size() < 2)
        return;
    // Must come before the erase, which ends the lifetime of the referenced row.
    keepTemplateValues(rows_[size_t(index)]);
    rows_.erase(rows_.begin() + index);
    rebuildRows();
    render();
}

QCoro::Task<> AiWritingDialog::addWritingCategory()
{
    QPointer<AiWritingDialog> self(this);
    const bool added = co_await pickCategoryInto(&template_);
    if (self && added)
        render();
}

QCoro::Task<> AiWritingDialog::showBatchTitleDialog()
{
    // Passes the current rows on as editable lines, for example "A｜｜｜x,y". A row without a title
    // is left out even when it has keywords, because each line starts with the title.
    QPointer<AiWritingDialog> self(this);
    QString titles;
    for (const Json& r : rows_) {
        if (textOf(r, "title").empty())
            continue;
        titles += qtextOf(r, "title");
        if (!listOf(r, "keywords").empty())
            titles += QStringLiteral("｜｜｜") + keywordsText(r);
        titles += QLatin1Char('\n');
    }
    auto* dialog = new AiBatchTitleDialog(intOf(ws_.chosen, "id"), titles);
    auto showing = dialogs::showSheet(dialog, this);
    std::optional<Json> made = co_await showing;
    if (!self || !made || !made->is_array())
        co_return;
    // The returned rows carry no mark and replace all present ones. The first marked row's values
    // are saved beforehand for manual writing; the new rows are queued without category keys.
    for (const Json& r : rows_)
        if (boolOf(r, "_template")) {
            keepTemplateValues(r);
            break;
        }
    rows_ = *made;
    rebuildRows();
    render();
    scrollRowsTo(-1);
}

QCoro::Task<> AiWritingDialog::confirmRowKeywordExtraction(int index)
{
    QPointer<AiWritingDialog> self(this);
    if (index < 0 || index >= int(rows_.size()))
        co_return;
    if (textOf(rows_[size_t(index)], "title").empty()) {
        showInfoToast(QStringLiteral("请输入文章") + rowNumberText(index) + QStringLiteral("的标题"));
        co_return;
    }
    // Shared between the checkbox callback and this coroutine, so the choice can still be read
    // after the confirmation dialog has closed. It stays false when there is just one row, as no
    // checkbox is shown then.
    auto all = std::make_shared<bool>(false);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("提取关键词");
    o.confirmText = QStringLiteral("提取");
    if (rows_.size() == 1) {
        o.content = buildBoldText(QStringLiteral("使用GPT提取标题关键词"));
    } else {
        FormCheckboxOptions co;
        co.label = buildPlainText(QStringLiteral("提取所有文章关键词"), {.color = st::black87, .maxLines = 1});
        co.onChange = [all](bool v) { *all = v; };
        auto* box = new FormCheckbox(co);
        box->setObjectName(QStringLiteral("extractAll"));
        o.content = box;
    }
    const bool yes = co_await askConfirmation(this, o);
    if (!self || !yes)
        co_return;
    co_await extractRowKeywords(index, *all);
}

QCoro::Task<> AiWritingDialog::extractRowKeywords(int index, bool allRows)
{
    QPointer<AiWritingDialog> self(this);
    const qint64 apiId = intOf(ws_.chosen, "id");
    if (allRows) {
        // Row after row behind one loading form; a row that fails keeps its keywords.
        showLoadingOverlay();
        for (int i = 0; i < int(rows_.size()); ++i) {
            // Aims one row above the current one so that its predecessor stays in view; the first
            // two rows both give 0.
            scrollRowsTo(qMax(0, (i - 1) * rowHeight));
            const Json row = rows_[size_t(i)];
            // Extracting for all rows only fills gaps: rows with a title and no usable keywords
            // are sent. The single-row path below replaces existing keywords instead.
            if (textOf(row, "title").empty() || !writing::cleanKeywords(listOf(row, "keywords")).empty())
                continue;
            const Json args = keywordsRequest(apiId, row);
            auto taking = rpcArticleKeywordsTake(args);
            Json reply = co_await taking;
            if (!self) {
                closeLoadingOverlay();
                co_return;
            }
            // The rows can have changed during the request, so the index is tested again before
            // writing. Each success rebuilds the list at once, which shows the keywords row by
            // row.
            if (!isOk(reply) || i >= int(rows_.size()))
                continue;
            rows_[size_t(i)]["keywords"] = takenKeywords(reply);
            rebuildRows();
            scrollRowsTo(i * rowHeight);
        }
        closeLoadingOverlay();
        co_return;
    }
    if (index < 0 || index >= int(rows_.size()))
        co_return;
    const Json args = keywordsRequest(apiId, rows_[size_t(index)]);
    QCoro::Task<Json> taking = rpcArticleKeywordsTake(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(taking), {.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    if (index < int(rows_.size()))
        rows_[size_t(index)]["keywords"] = takenKeywords(*reply);
    rebuildRows();
}

std::optional<Json> AiWritingDialog::queuedRow(const Json& row) const
{
    Json out = Json::object();
    out["title"] = textOf(row, "title");
    // A keywords box typed into and emptied again holds no keyword.
    out["keywords"] = writing::cleanKeywords(listOf(row, "keywords"));
    // A row with neither a title nor a keyword is no task. The title is trimmed only for this test
    // and is sent as typed, so "  " with no keywords is skipped while "  " with one keyword is
    // queued.
    if (QString::fromStdString(textOf(out, "title")).trimmed().isEmpty() && out["keywords"].empty())
        return std::nullopt;
    // Added or batch-made rows get no "cate_keys" entry at all, rather than an empty list.
    if (boolOf(row, "_template"))
        out["cate_keys"] = listOf(template_, "cate_keys");
    out["language"] = textOf(ws_.script, "language");
    out["api_id"] = intOf(ws_.chosen, "id");
    // The script travels as JSON text inside the request, not as a nested object.
    out["script"] = json::dump(ws_.script);
    return out;
}

QCoro::Task<> AiWritingDialog::startAiWriting()
{
    QPointer<AiWritingDialog> self(this);
    if (isFinished() || starting_)
        co_return;
    if (!form_->validate())
        co_return;
    if (intOf(ws_.chosen, "id") <= 0) {
        showInfoToast(QStringLiteral("请选择GPT模型"));
        co_return;
    }
    if (ws_.languageId == 0) {
        showInfoToast(QStringLiteral("请指定文章语种"));
        co_return;
    }
    // One start at a time: a second press while this runs would queue the same rows again.
    starting_ = true;
    // Clears the flag on every way out of the coroutine, including the early returns. It holds a
    // QPointer because the coroutine can end after the dialog has been destroyed.
    struct Done {
        QPointer<AiWritingDialog> d;
        ~Done()
        {
            if (d)
                d->starting_ = false;
        }
    } done{self};

    const bool checked = co_await checkScript();
    if (!self || !checked)
        co_return;
    writing::saveWritingScript(ws_.script);
    co_await addScriptToHistory();
    if (!self) {
        // The loading form is closed even when the dialog is gone; returning alone would leave it
        // up.
        closeLoadingOverlay();
        co_return;
    }
    closeLoadingOverlay();
    if (ws_.publish.empty()) {
        if (Preferences* p = prefs())
            p->remove(kPublishPreference);
    } else {
        // Publishing needs a confirmation before any task is added, so declining here queues
        // nothing. The script has already been stored by then.
        if (isFinished())
            co_return;
        ConfirmDialogOptions o;
        o.title = QStringLiteral("发布提醒");
        o.message = QStringLiteral("已开启写完后自动发布到网站，是否继续？");
        o.confirmText = QStringLiteral("继续");
        const bool goOn = co_await askConfirmation(this, o);
        if (!self || !goOn)
            co_return;
    }

    showLoadingOverlay(QStringLiteral("正在添加写作任务"));
    Json queued = Json::array();
    QList<qint64> ids;
    QString firstFailure;
    // Works on a copy, so changes to rows_ during the requests cannot disturb the loop or alter
    // what is sent.
    const Json rows = rows_;
    for (const Json& row : rows) {
        const std::optional<Json> task = queuedRow(row);
        if (!task)
            continue;
        const Json sent = *task;
        auto adding = rpcArticleWriteAdd(sent);
        Json reply = co_await adding;
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        const Json article = mapOf(reply, "article");
        // A reply counts as success only if it also carries an article, since its id is needed for
        // publishing. A failed row does not stop the others; just the first reason is kept.
        if (!isOk(reply) || article.empty()) {
            if (firstFailure.isEmpty())
                firstFailure = aiaccounts::failureText(reply);
            continue;
        }
        Json record = article;
        record["msg"] = "排队等待GPT辅写文章";
        queued.push_back(record);
        ids << intOf(article, "id");
    }
    if (queued.empty()) {
        // Every request failed: say why, not that the rows were empty.
        showInfoToast(firstFailure.isEmpty() ? QStringLiteral("文章标题、关键词请至少填写1项") : firstFailure);
        co_return;
    }
    QString publishRefusal;
    if (!ws_.publish.empty()) {
        // Publishing takes a range of ids plus the gaps in it. If articles 11, 12 and 15 were
        // created, it sends min 11, max 15 and excludes 13 and 14, so articles outside this batch
        // are not included. The ids must be sorted for first and last to be the bounds.
        std::sort(ids.begin(), ids.end());
        Json args = Json::object();
        args["min_id"] = ids.first();
        args["max_id"] = ids.last();
        args["exclude_ids"] = excludedIds(ids);
        args["publish"] = json::dump(ws_.publish);
        auto publishing = rpcArticlePublishStart(args);
        Json reply = co_await publishing;
        if (!self) {
            closeLoadingOverlay();
            co_return;
        }
        if (!isOk(reply))
            publishRefusal = aiaccounts::failureText(reply);
    }
    if (isFinished())
        co_return;
    // The articles are queued whatever publishing answered: the caller gets them, and a refusal shows after.
    closeLoadingOverlay();
    finish(queued);
    if (!publishRefusal.isEmpty())
        showInfoToast(publishRefusal);
}

void AiWritingDialog::openManualWriting()
{
    if (isFinished())
        return;
    // Falls back to the template values, which hold what a removed or replaced marked row
    // contained. If a marked row is still listed, the first one wins, since its fields are more
    // current.
    Json args = Json{{"title", textOf(template_, "title")},
                     {"keywords", writing::cleanKeywords(listOf(template_, "keywords"))}};
    for (const Json& r : rows_)
        if (boolOf(r, "_template")) {
            args["title"] = textOf(r, "title");
            args["keywords"] = writing::cleanKeywords(listOf(r, "keywords"));
            break;
        }
    args["cate_keys"] = listOf(template_, "cate_keys");
    args["cate_list"] = listOf(template_, "cate_list");
    // Finishes without a result, so the caller gets no queued articles. The editor arguments are
    // complete by now and are handed over by value, so opening the page does not depend on this
    // dialog.
    finish();
    launch(openEditor(args));
}

QCoro::Task<std::optional<Json>> showAiWritingDialog(QWidget* owner, Json args)
{
    // Yields the queued article records after a start, or no value when the dialog ends without
    // one, as with manual writing.
    co_return co_await dialogs::showSheet(new AiWritingDialog(args), owner);
}
