/*
 * Runs two imports in one dialog, with state_ deciding which of four stacked views is shown. For
 * text files, dropped paths are collected, categories are chosen and both go to the backend in one
 * call. For a spreadsheet, the dropped file is uploaded, its headings are read back, each column
 * gets a mark and the file is imported with those marks. Handlers change state_ and then call
 * render(), which picks the view. Marks, headings and column dropdowns share one index, the column
 * number. A completed import finishes the dialog with true.
 */
#include "articles/ArticleImportDialog.h"

#include "articles/ArticleCategoryChips.h"
#include "articles/CategoryTreePickerDialog.h"
#include "core/AiFileRpc.h"
#include "core/ArticleRpc.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/FormDropdown.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"
#include "ui/TapBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr QSize kArticleImportContentSize{630, 570};
constexpr int kArticleImportColumnGap = 20;
constexpr int kIconSize = 48;
constexpr int kExampleLines = 6;

// Keeps the order of the drop and leaves out URLs that are not local or have no path. Folders pass
// as well, since nothing here looks at the disk.
QList<QString> localFiles(const QList<QUrl>& urls)
{
    QList<QString> out;
    for (const QUrl& u : urls)
        if (u.isLocalFile() && !u.toLocalFile().isEmpty())
            out << u.toLocalFile();
    return out;
}

bool isSpreadsheetName(const QString& path)
{
    // By the name's own suffix, letters as written: "x.csv.txt" or "DATA.XLSX" are not taken.
    const QString name = QFileInfo(path).fileName();
    return name.endsWith(QLatin1String(".csv")) || name.endsWith(QLatin1String(".xlsx"));
}

Json uploadArgs(const QString& path) { return Json{{"file", json::s(path)}}; }
Json headArgs(const QString& file) { return Json{{"file", json::s(file)}}; }
// The position in marks is the column number, so unmarked columns must stay in the list as -1. For
// three columns with the title first and the content last, "mark" is [0, -1, 2].
Json excelImportArgs(const QString& file, const QList<int>& marks)
{
    Json m = Json::array();
    for (int v : marks)
        m.push_back(v);
    return Json{{"file", json::s(file)}, {"mark", m}};
}
// Of the categories only "cate_keys" is sent; "cate_list" serves the chips in the dialog.
Json txtImportArgs(const QStringList& paths, const Json& categories)
{
    Json list = Json::array();
    for (const QString& p : paths)
        list.push_back(json::s(p));
    return Json{{"txt_list", list}, {"cate_keys", listOf(categories, "cate_keys")}};
}

// Gives back both the widget and, through layout, its column, so that the caller can go on filling
// it. A null parent is allowed when another widget takes the result over later, as the scroll area
// does.
QWidget* vbox(QWidget* parent, QVBoxLayout** layout, int spacing)
{
    auto* w = new QWidget(parent);
    *layout = lay::column(w, spacing);
    return w;
}

} // namespace

ImportDropArea::ImportDropArea(const QString& text, std::function<void(const QList<QUrl>&)> onDrop, QWidget* parent)
    : QWidget(parent)
    , onDrop_(std::move(onDrop))
{
    setObjectName(QStringLiteral("dropArea"));
    setAcceptDrops(true);
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    icon_ = icons::label(icon::upload, kIconSize, st::grey);
    col->addWidget(icon_, 0, Qt::AlignHCenter);
    text_ = buildPlainText(text, {.color = st::grey});
    text_->setObjectName(QStringLiteral("dropText"));
    col->addWidget(text_, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

QString ImportDropArea::text() const { return text_->text(); }

void ImportDropArea::setDragOver(bool over)
{
    dragOver_ = over;
    text_->setColor(over ? st::indigo : st::grey);
    update();
}

void ImportDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    // Only files of this machine: a link dragged from a browser has no path to hand over.
    if (event->mimeData()->hasUrls() && !localFiles(event->mimeData()->urls()).isEmpty()) {
        // Qt delivers the later drop only to a widget that accepted the drag on entry, so this
        // line is what makes dropEvent() possible.
        event->acceptProposedAction();
        setDragOver(true);
    } else {
        event->ignore();
    }
}

void ImportDropArea::dragLeaveEvent(QDragLeaveEvent*) { setDragOver(false); }

void ImportDropArea::dropEvent(QDropEvent* event)
{
    // A drop arrives in place of a leave event, so the highlight has to be reset here too, and
    // before the early return below.
    setDragOver(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (localFiles(urls).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The handler gets the URLs unfiltered: a mixed drop of files and web links passes the test
    // above, and the receiver has to run localFiles() itself.
    if (onDrop_)
        onDrop_(urls);
}

void ImportDropArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(dragOver_ ? st::indigo : st::grey, 1, Qt::DashLine);
    p.setPen(pen);
    // The half-pixel inset puts the centre of the 1-pixel pen inside the widget, so the outer half
    // of the line is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), st::radius, st::radius);
}

// The ids are the values kept in state_.marks and sent to the backend, and -1 stands for no mark.
// The names matter as well, because defaultMarks() compares headings with their endings. The list
// is built on the first call and the reference stays valid from then on.
const Json& ArticleImportDialog::markOptions()
{
    static const Json options = Json::array({
        Json{{"id", -1}, {"name", "请标记当前字段"}},
        Json{{"id", 0}, {"name", "将当前字段标记为文章标题"}},
        Json{{"id", 1}, {"name", "将当前字段标记为文章摘要"}},
        Json{{"id", 2}, {"name", "将当前字段标记为文章内容"}},
        Json{{"id", 3}, {"name", "将当前字段标记为文章缩略图"}},
        Json{{"id", 4}, {"name", "将当前字段标记为文章分类"}},
        Json{{"id", 5}, {"name", "将当前字段标记为文章关键词 多个用，隔开"}},
        Json{{"id", 6}, {"name", "将当前字段标记为来源网址"}},
        Json{{"id", 7}, {"name", "将当前字段标记为发布到网站"}},
        Json{{"id", 8}, {"name", "将当前字段标记为发布时间"}},
    });
    return options;
}

// Proposes a mark for each heading by testing whether an option's name ends with it: "标题" and
// "文章标题" both give 0. The result has exactly one entry per heading, -1 where nothing fits, so its
// indexes can be used as column numbers. For the headings "标题", "文章标题", "文章内容" it is [0, -1, 2].
QList<int> ArticleImportDialog::defaultMarks(const Json& head)
{
    QList<int> marks;
    for (const Json& h : listOf(head, "head")) {
        const QString title = json::q(json::toText(h).value_or(""));
        int mark = -1;
        // Every string ends with the empty string, so without this test a column with no heading
        // would match all the options and take the last one, 8. The loop does not stop at a match,
        // so the last fitting option wins.
        if (!title.isEmpty())
            for (const Json& o : markOptions())
                if (qtextOf(o, "name").endsWith(title))
                    mark = int(intOf(o, "id", -1));
        // An option already given to an earlier column stays with it.
        if (mark >= 0 && marks.contains(mark))
            mark = -1;
        marks << mark;
    }
    return marks;
}

ArticleImportDialog::ArticleImportDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("批量导入文章"), parent)
{
    setObjectName(QStringLiteral("articleImportDialog"));
    styleDialogSheet(this);
    // Callbacks can outlive the dialog, so they hold this guarded pointer and do nothing once it
    // is null.
    QPointer<ArticleImportDialog> self(this);

    auto* body = new QWidget;
    body->setFixedSize(kArticleImportContentSize);
    QHBoxLayout* row = lay::row(body, kArticleImportColumnGap);

    QVBoxLayout* left = nullptr;
    QWidget* leftCol = vbox(body, &left, st::gap);
    for (const auto& [type, name] : QList<QPair<QString, QString>>{{"txt", QStringLiteral("从TXT文件导入")},
                                                                   {"excel", QStringLiteral("从Excel文件导入")}}) {
        // type = type copies the value into the callback, because the list being looped over is a
        // temporary that is gone after the loop.
        auto* box = new TapBox(buildBoldText(name), [self, type = type] {
            if (self)
                self->selectImportSource(type);
        }, {.padding = QMargins(12, 12, 12, 12)});
        box->setObjectName(QStringLiteral("source_") + type);
        // render() reads this property to find out which box belongs to the current source.
        box->setProperty("sourceType", type);
        sourceBoxes_ << box;
        left->addWidget(box);
    }
    left->addStretch(1);
    row->addWidget(leftCol, 1);

    stack_ = new QStackedWidget;
    row->addWidget(stack_, 2);

    txtDrop_ = new ImportDropArea(QStringLiteral("将txt或包含txt的文件夹拖到这里"), [self](const QList<QUrl>& urls) {
        if (self)
            self->addDroppedTxtPaths(urls);
    });
    txtDrop_->setObjectName(QStringLiteral("txtDropArea"));
    stack_->addWidget(txtDrop_);

    QVBoxLayout* txtCol = nullptr;
    txtView_ = vbox(stack_, &txtCol, st::gapWide);
    txtView_->setObjectName(QStringLiteral("txtCategoryView"));
    txtHeading_ = buildBoldText(QString(), {.maxLines = 0});
    txtHeading_->setObjectName(QStringLiteral("txtHeading"));
    txtCol->addWidget(txtHeading_);
    chips_ = new ArticleCategoryChips([self] {
        if (self)
            launch(self->addImportCategory());
    }, [self](const QString& key) {
        if (self)
            self->removeImportCategory(key);
    });
    txtCol->addWidget(formRow(QStringLiteral("分类"), chips_));
    txtCol->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* startTxt = buildPrimaryButton(QStringLiteral("开始导入"), [self] {
        // The import is a coroutine, so the click only starts it through launch() and returns to
        // the event loop.
        if (self)
            launch(self->importArticlesFromTxt());
    });
    startTxt->setObjectName(QStringLiteral("startTxtImport"));
    addButtonRow(txtCol, {cancel, startTxt});
    stack_->addWidget(txtView_);

    QVBoxLayout* excelCol = nullptr;
    excelDropView_ = vbox(stack_, &excelCol, st::gap);
    excelDrop_ = new ImportDropArea(QStringLiteral("请将Excel文件拖到此处"), [self](const QList<QUrl>& urls) {
        if (self)
            launch(self->loadDroppedSpreadsheet(urls));
    });
    excelDrop_->setObjectName(QStringLiteral("excelDropArea"));
    excelCol->addWidget(excelDrop_, 1);
    TextView* demo = buildPlainText(QStringLiteral("下载EXCEL范本"), {.color = st::indigo, .onTap = [self] {
                                                                    if (self)
                                                                        launch(self->downloadArticleExcelDemo());
                                                                }, .maxLines = 1});
    demo->setObjectName(QStringLiteral("demoLink"));
    excelCol->addWidget(demo, 0, Qt::AlignHCenter);
    stack_->addWidget(excelDropView_);

    QVBoxLayout* colCol = nullptr;
    columnsView_ = vbox(stack_, &colCol, st::gap);
    columnsView_->setObjectName(QStringLiteral("columnsView"));
    columnsHeading_ = buildBoldText(QString(), {.maxLines = 0});
    columnsHeading_->setObjectName(QStringLiteral("columnsHeading"));
    colCol->addWidget(columnsHeading_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* listHolder = vbox(nullptr, &columnsList_, st::gap);
    // This stretch must stay the last item: it keeps the cards at the top, and buildColumns()
    // inserts each card just before it.
    columnsList_->addStretch(1);
    scroll->setWidget(listHolder);
    colCol->addWidget(scroll, 1);
    QPushButton* startExcel = buildPrimaryButton(QStringLiteral("开始导入"), [self] {
        if (self)
            launch(self->importArticlesFromExcel());
    });
    startExcel->setObjectName(QStringLiteral("startExcelImport"));
    addButtonRow(colCol, {startExcel});
    stack_->addWidget(columnsView_);

    contentLayout()->addWidget(body);
    // Needs the complete widget tree, since render() uses the stack and, depending on the state,
    // the headings and chips without null checks.
    render();
}

QWidget* ArticleImportDialog::currentView() const { return stack_->currentWidget(); }

// Any type other than "excel" selects txt. Dropped paths, headings and marks are left alone, so
// switching to the other source and back loses nothing.
void ArticleImportDialog::selectImportSource(const QString& type)
{
    state_.source = type == QLatin1String("excel") ? type : QStringLiteral("txt");
    render();
}

void ArticleImportDialog::addDroppedTxtPaths(const QList<QUrl>& urls)
{
    const QList<QString> paths = localFiles(urls);
    if (paths.isEmpty())
        return;
    showLoadingOverlay(QStringLiteral("正在导入txt"));
    // Paths are appended to those already held. The render() below then leaves the drop area for
    // the category view, because the list is no longer empty.
    state_.textPaths << paths;
    closeLoadingOverlay();
    render();
}

// Uploads one spreadsheet, asks for its headings and only then changes state_, so a failure in
// either step leaves the earlier file, headings and marks in place. The URLs are taken by value
// because a coroutine's reference parameter could dangle after the first suspension.
QCoro::Task<> ArticleImportDialog::loadDroppedSpreadsheet(QList<QUrl> urls)
{
    QPointer<ArticleImportDialog> self(this);
    const QList<QString> paths = localFiles(urls);
    if (paths.isEmpty())
        co_return;
    if (paths.size() > 1) {
        showErrorToast(QStringLiteral("每次最多只能导入一个文件"));
        co_return;
    }
    if (!isSpreadsheetName(paths.first())) {
        showErrorToast(QStringLiteral("请拖入正确的Excel文件，确保文件后缀为.xlsx。"));
        co_return;
    }
    // One loading form over both steps; a reply without the file or the columns still fails.
    const Json upload = uploadArgs(paths.first());
    // The request and both tasks are named locals, so they live in the coroutine's frame for as
    // long as the awaited step may use them.
    QCoro::Task<Json> uploading = rpcFileUpload(upload);
    QCoro::Task<std::optional<Json>> uploadStep = requestBehindLoading(
        this, std::move(uploading),
        {.failText = QStringLiteral("文件上传失败"), .keepOpen = true, .loadingText = QStringLiteral("载入Excel文件")});
    const std::optional<Json> reply = co_await uploadStep;
    if (!reply)
        co_return;
    // A reply can arrive and still carry no file name; its own "msg" is then shown, with the fixed
    // text as a fallback.
    if (textOf(*reply, "file").empty()) {
        showErrorToast(qtextOf(*reply, "msg", QStringLiteral("文件上传失败")));
        co_return;
    }
    const QString file = qtextOf(*reply, "file");
    const Json request = headArgs(file);
    QCoro::Task<Json> reading = rpcFileExcelHead(request);
    QCoro::Task<std::optional<Json>> headStep = requestBehindLoading(
        this, std::move(reading),
        {.failText = QStringLiteral("没有读到表格的字段"), .keepOpen = true, .loadingText = QStringLiteral("解析Excel文件")});
    const std::optional<Json> head = co_await headStep;
    if (!head)
        co_return;
    const Json excel = mapOf(*head, "excel");
    if (listOf(excel, "head").empty()) {
        showErrorToast(qtextOf(*head, "msg", QStringLiteral("没有读到表格的字段")));
        co_return;
    }
    closeLoadingOverlay();
    state_.uploadedFile = file;
    // The order counts from here: defaultMarks() works on the new headings, buildColumns() reads
    // both the headings and the marks, and render() shows the column view because the headings are
    // no longer empty.
    state_.head = excel;
    state_.marks = defaultMarks(excel);
    buildColumns();
    render();
}

QCoro::Task<> ArticleImportDialog::downloadArticleExcelDemo()
{
    QCoro::Task<Json> downloading = rpcArticleExcelDemo();
    // Open for the success message that names the saved file.
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(downloading), {.failText = QStringLiteral("范本下载失败"), .failAsInfo = true, .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    showSuccessToast(QStringLiteral("已保存至 ") + qtextOf(*reply, "excel_path"), st::pathMessageMs);
}

// Stores the mark for a column, or returns the error text if another column already has it. A
// refused column loses its earlier mark too: with marks [0, 2, -1], giving column 1 the value 0
// leaves [0, -1, -1]. Any number of columns may be -1, and a column outside the list is ignored
// without an error.
std::optional<QString> ArticleImportDialog::validateColumnMark(int column, int value)
{
    if (column < 0 || column >= state_.marks.size())
        return std::nullopt;
    if (value >= 0)
        for (int i = 0; i < state_.marks.size(); ++i)
            if (i != column && state_.marks[i] == value) {
                state_.marks[column] = -1;
                return QStringLiteral("字段标记重复");
            }
    state_.marks[column] = value;
    return std::nullopt;
}

// Title (0) and content (2) are the two required marks, checked before anything is sent; the other
// marks are optional.
QCoro::Task<> ArticleImportDialog::importArticlesFromExcel()
{
    QPointer<ArticleImportDialog> self(this);
    if (!state_.marks.contains(0)) {
        showErrorToast(QStringLiteral("请标记文章标题"));
        co_return;
    }
    if (!state_.marks.contains(2)) {
        showErrorToast(QStringLiteral("请标记文章内容"));
        co_return;
    }
    const Json request = excelImportArgs(state_.uploadedFile, state_.marks);
    QCoro::Task<Json> importing = rpcArticleImportExcel(request);
    // Open until its fade-out is awaited below: the dialog closes after it.
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(
        this, std::move(importing),
        {.failText = QStringLiteral("导入失败"), .keepOpen = true, .loadingText = QStringLiteral("正在导入文章")});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    co_await hideLoadingOverlay();
    // The dialog may have been destroyed or closed during the wait, so self is tested first and a
    // dialog that has already finished is not finished again.
    if (self && !isFinished())
        finish(Json(true));
}

QCoro::Task<> ArticleImportDialog::addImportCategory()
{
    QPointer<ArticleImportDialog> self(this);
    std::optional<Json> picked = co_await showCategoryTreePicker(this);
    // The picker is awaited, so the dialog may be gone by now; self has to be tested before state_
    // is touched. A picker closed without a choice changes nothing.
    if (!self || !picked || !picked->is_object())
        co_return;
    // The chips are redrawn only if add() returns true.
    if (articlecates::add(state_.categories, *picked))
        render();
}

void ArticleImportDialog::removeImportCategory(const QString& key)
{
    articlecates::remove(state_.categories, key);
    render();
}

// Sends all collected paths in one request. Categories are not checked beforehand, so the import
// can start with none chosen.
QCoro::Task<> ArticleImportDialog::importArticlesFromTxt()
{
    QPointer<ArticleImportDialog> self(this);
    const Json request = txtImportArgs(state_.textPaths, state_.categories);
    Json reply = co_await rpcArticleImportTxt(request);
    if (!self)
        co_return;
    // Success needs both an ok reply and an empty "msg". An ok reply with a message takes the path
    // below: the message is shown and the dialog stays open with its paths and categories.
    if (isOk(reply) && textOf(reply, "msg").empty()) {
        co_await hideLoadingOverlay();
        if (self && !isFinished())
            finish(Json(true));
        co_return;
    }
    showInfoToast(qtextOf(reply, "msg", QStringLiteral("导入失败")));
}

// Replaces the column cards with one card per heading in state_.head. It must run after
// state_.marks is set, because each dropdown starts from the mark of its column.
void ArticleImportDialog::buildColumns()
{
    // The card is not stored anywhere, so it is reached from the dropdown: its parent is the inner
    // widget, whose parent is the card. Deleting the card takes its contents with it, and
    // deleteLater() puts that off until control is back in the event loop.
    for (FormDropdown* d : columnDropdowns_)
        if (QWidget* card = d->parentWidget() ? d->parentWidget()->parentWidget() : nullptr)
            card->deleteLater();
    // The list has to start empty, so that dropdown i is again the one for column i.
    columnDropdowns_.clear();
    const Json titles = listOf(state_.head, "head");
    const Json examples = listOf(state_.head, "example");
    QPointer<ArticleImportDialog> self(this);
    for (int i = 0; i < int(titles.size()); ++i) {
        auto* inner = new QWidget;
        QVBoxLayout* col = lay::column(inner, st::gapRow);
        col->addWidget(buildBoldText(json::q(json::toText(titles[size_t(i)]).value_or(""))));
        // The backend may send fewer examples than headings; the columns beyond them show "暂无".
        const QString example = i < int(examples.size()) ? json::q(json::toText(examples[size_t(i)]).value_or(""))
                                                         : QStringLiteral("暂无");
        TextView* ex = buildPlainText(QStringLiteral("示例：") + example, {.maxLines = kExampleLines});
        ex->setPixelSize(st::textSmall);
        ex->setObjectName(QStringLiteral("columnExample"));
        col->addWidget(ex);
        auto* drop = new FormDropdown({.hint = QStringLiteral("请标记当前字段"),
                                       .value = QString::number(state_.marks.value(i, -1)),
                                       .items = markOptions(),
                                       .validator = [self, i](const QString& v) -> std::optional<QString> {
                                           if (!self)
                                               return std::nullopt;
                                           auto refused = self->validateColumnMark(i, v.toInt());
                                           // The dropdown is looked up by column when the
                                           // validator runs, because drop has no value yet while
                                           // this callback is being built. Setting it to -1 keeps
                                           // the display in step with state_.marks, where
                                           // validateColumnMark() has just cleared the column.
                                           if (refused)
                                               self->columnDropdowns_.value(i)->setValue(QStringLiteral("-1"));
                                           return refused;
                                       }});
        drop->setObjectName(QStringLiteral("columnMark"));
        col->addWidget(drop);
        columnDropdowns_ << drop;
        auto* card = new FramedBox(inner, {.padding = QMargins(12, 10, 12, 10)});
        card->setObjectName(QStringLiteral("columnCard"));
        // Inserting at count() - 1 puts the card before the closing stretch, which keeps the cards
        // in column order.
        columnsList_->insertWidget(columnsList_->count() - 1, card);
    }
}

// Chooses the view from the data and not from a separate step counter: txt shows the drop area
// until there are paths, and excel shows its drop area until there are headings. The column cards
// are not rebuilt here, so marks already chosen stay visible when the source is switched.
void ArticleImportDialog::render()
{
    for (FramedBox* box : sourceBoxes_) {
        const bool current = box->property("sourceType").toString() == state_.source;
        box->setSelected(current);
        box->setBorderWidth(current ? 2 : 0.5);
    }
    if (state_.source == QLatin1String("txt")) {
        if (state_.textPaths.isEmpty()) {
            stack_->setCurrentWidget(txtDrop_);
        } else {
            txtHeading_->setText(QStringLiteral("即将导入%1篇文章，请给这些文章设置分类：").arg(state_.textPaths.size()));
            chips_->setCategories(listOf(state_.categories, "cate_list"));
            stack_->setCurrentWidget(txtView_);
        }
    } else if (listOf(state_.head, "head").empty()) {
        stack_->setCurrentWidget(excelDropView_);
    } else {
        columnsHeading_->setText(
            QStringLiteral("共发现%1个字段，请标记以下数据：").arg(listOf(state_.head, "head").size()));
        stack_->setCurrentWidget(columnsView_);
    }
}

QCoro::Task<bool> showArticleImportDialog(QWidget* owner)
{
    const std::optional<Json> result = co_await dialogs::showSheet(new ArticleImportDialog, owner);
    // Only a boolean true counts as imported; cancelling finishes without a value and gives false.
    co_return result && result->is_boolean() && result->get<bool>();
}
