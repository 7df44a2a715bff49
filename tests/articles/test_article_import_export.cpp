// The article export and import dialogs: the remembered export form, text drops (local files only) with their
// categories, spreadsheet drops by suffix, upload and head, the default column marks, the duplicate rule, the
// required marks and the import replies.
#include "articles/ArticleCategoryChips.h"
#include "articles/ArticleExportDialog.h"
#include "articles/ArticleImportDialog.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/SharedText.h"
#include "support/PageFixture.h"
#include "AnswerTable.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include "support/TestMain.h"

using signin::failure;

#include "support/JsonTestTypes.h"

namespace {

// Builds a success reply around the given fields. "code" is forced to 0, while "msg" is filled in
// only when absent, so a test can pair success with a message, as the text import does with
// "部分文件无法读取".
Json articleImportExportOk(Json extra = Json::object())
{
    extra["code"] = 0;
    if (!extra.contains("msg"))
        extra["msg"] = "";
    return extra;
}

// Searches from the newest request backwards, so repeated calls of a method yield the latest one.
// The result points into the backend's own request list and is null when the method was never
// called; callers here first wait for an effect of the request.
const TestBackend::Request* articleImportExportLast(const TestBackend& b, const char* method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

// Drops the links onto the widget as a file manager or a browser would.
void drop(QWidget* target, const QList<QUrl>& urls)
{
    // The events only borrow the mime data, and sendEvent returns after the handlers have run, so
    // it is deleted here at the end. A handler must not keep the pointer.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    const QPointF at = QPointF(target->rect().center());
    // Qt hands a drop to the widget that accepted the drag-enter before it, so the enter event has
    // to go first.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    delete mime;
}

// Returns the full path, or an empty string when the file cannot be opened. An existing file of
// that name is overwritten, and a missing folder is not created. QFile closes on return, so the
// bytes are on disk before anyone reads the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes = "x")
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

} // namespace

// Each case runs against a fresh signed-in window, with replies set in the answer table before the
// action that requests them. The open helpers launch a dialog as a coroutine and return its sheet;
// the test then drives the real widgets and watches the done flags to learn whether the dialog has
// returned. The temporary folder and the result fields belong to the test object, so they outlive
// a single case.
class ArticleImportExportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers; // a later answer replaces the earlier one
    void answer(const QByteArray& method, const Json& reply) { answers.set(method, reply); }
    void answer(const QByteArray& method, const TestBackend::Answer& a) { answers.set(method, a); }
    QTemporaryDir dir;
    // Holds the form of the last finished export dialog, or nothing after a cancel. It keeps the
    // previous value while a new dialog is open, so read it only once exportDone is true.
    std::optional<Json> exportResult;
    bool exportDone = false;
    bool imported = false;
    bool importDone = false;
    DialogSheet* sheet() const { return f->window->topSheet(); }

    // Relies on the dialog being on top as soon as launch returns. The cast gives null when
    // another sheet or none is there, which is why callers verify the pointer.
    ArticleExportDialog* openExport()
    {
        exportDone = false;
        Page* owner = f->window->top();
        launch([this, owner]() -> QCoro::Task<> {
            exportResult = co_await showArticleExportDialog(owner);
            exportDone = true;
        });
        return qobject_cast<ArticleExportDialog*>(sheet());
    }
    // Works like openExport, but the dialog answers with a bool. Tests read a false importDone as
    // proof that the dialog stayed open after a refusal or a message.
    ArticleImportDialog* openImport()
    {
        importDone = false;
        Page* owner = f->window->top();
        launch([this, owner]() -> QCoro::Task<> {
            imported = co_await showArticleImportDialog(owner);
            importDone = true;
        });
        return qobject_cast<ArticleImportDialog*>(sheet());
    }
    // Brings the import dialog to its columns view with the given head reply. Both answers are set
    // before the drop, because the drop starts the upload and the uploaded reference then feeds
    // the head request. Returns null when the view does not appear within ten seconds.
    ArticleImportDialog* spreadsheetOpen(const Json& head)
    {
        auto* d = openImport();
        if (!d)
            return nullptr;
        d->selectImportSource("excel");
        answer("file.upload", articleImportExportOk({{"file", "/up/a.xlsx"}}));
        answer("file.excel.head", articleImportExportOk({{"excel", head}}));
        drop(d->excelDropArea(), {QUrl::fromLocalFile(writeFile(dir, "a.xlsx", "PK-sheet"))});
        if (!QTest::qWaitFor([d] { return d->currentView()->objectName() == "columnsView"; }, 10000))
            return nullptr;
        return d;
    }

private slots:
    void initTestCase() { testenv::isolate(); }
    void init()
    {
        f = std::make_unique<signin::SignedIn>();
        answers.clear();
        // The backend is new with each SignedIn, so the cleared table has to be installed again,
        // and before the page opens.
        answers.install(f->backend);
        QVERIFY(f->open("/setting/admin"));
    }
    void cleanup() { f.reset(); }

    void exportFormRemembered();
    void storedExportFormThatIsNoForm_data();
    void storedExportFormThatIsNoForm();
    void textDropsAndCategories();
    void spreadsheetNames_data();
    void spreadsheetNames();
    void spreadsheetUploadAndMarks();
    void defaultMarks_data();
    void defaultMarks();
    void spreadsheetRefusals();
};

void ArticleImportExportTest::exportFormRemembered()
{
    auto* d = openExport();
    QVERIFY(d);
    QCOMPARE(d->form(), ArticleExportDialog::initialForm());
    QVERIFY(d->fieldBox("title")->value() && d->prefixBox()->value() && !d->clearHtmlBox()->value());
    // Unticking and ticking moves the field to the end.
    QTest::mouseClick(d->fieldBox("title")->box(), Qt::LeftButton);
    QTest::mouseClick(d->fieldBox("title")->box(), Qt::LeftButton);
    // The list follows the order of ticking: removing "title" leaves keywords, description,
    // content, and ticking it again appends it.
    QCOMPARE(d->form()["field"], Json::array({"keywords", "description", "content", "title"}));
    // Cancel keeps the stored preference as it was.
    d->choice("excel")->click();
    d->findChild<QPushButton*>("cancelButton")->click();
    QTRY_VERIFY(exportDone);
    QVERIFY(!exportResult);
    // This holds only as long as nothing has stored an export form earlier in the run.
    QVERIFY(!AppGlobals::appPreferences->contains("article_export_form"));
    // "EXCEL" submitted opens on "EXCEL" with only "清除html标签".
    d = openExport();
    QVERIFY(d);
    d->choice("excel")->click();
    QVERIFY(!d->fieldRow()->isVisible() && !d->prefixBox()->isVisible() && d->clearHtmlBox()->isVisible());
    QTest::mouseClick(d->clearHtmlBox()->box(), Qt::LeftButton);
    d->submitButton()->click();
    QTRY_VERIFY(exportDone);
    QVERIFY(exportResult);
    QCOMPARE(textOf(*exportResult, "ext"), std::string("excel"));
    QVERIFY(boolOf(*exportResult, "clear_html"));
    // The fields go along even though their row is hidden for "excel". They are back in the
    // initial order, so the reordering from the cancelled dialog was not kept.
    QCOMPARE((*exportResult)["field"], Json::array({"title", "keywords", "description", "content"}));
    d = openExport();
    QVERIFY(d);
    QCOMPARE(textOf(d->form(), "ext"), std::string("excel"));
    QVERIFY(d->choice("excel")->property("chosen").toBool());
    // Every field unticked still submits, with an empty list.
    d->choice("txt")->click();
    // The remembered form has all four fields ticked, so one click on each empties the list. "txt"
    // had to be chosen first, since "excel" hides these boxes.
    for (const char* k : {"title", "keywords", "description", "content"})
        QTest::mouseClick(d->fieldBox(k)->box(), Qt::LeftButton);
    d->submitButton()->click();
    QTRY_VERIFY(exportDone);
    QCOMPARE((*exportResult)["field"], Json::array());
}

void ArticleImportExportTest::storedExportFormThatIsNoForm_data()
{
    // One text that does not parse and two that parse to something other than an object; all must
    // fall back to the initial form.
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << "{oops";
    QTest::newRow("a list") << "[1,2]";
    QTest::newRow("a number") << "7";
}

void ArticleImportExportTest::storedExportFormThatIsNoForm()
{
    QFETCH(QString, stored);
    AppGlobals::appPreferences->setText("article_export_form", stored);
    auto* d = openExport();
    QVERIFY(d);
    QCOMPARE(d->form(), ArticleExportDialog::initialForm());
    d->finish(std::nullopt);
}

void ArticleImportExportTest::textDropsAndCategories()
{
    auto* d = openImport();
    QVERIFY(d);
    QCOMPARE(d->currentView(), static_cast<QWidget*>(d->txtDropArea()));
    // Both drop areas show the upload icon.
    for (ImportDropArea* area : {d->txtDropArea(), d->excelDropArea()}) {
        QVERIFY(area->findChild<QLabel*>(icons::objectNameFor(icon::upload)));
        QVERIFY(!area->findChild<QLabel*>(icons::objectNameFor(icon::download)));
    }
    // A browser link alone is no drop.
    drop(d->txtDropArea(), {QUrl("https://example.com/a.txt")});
    QVERIFY(d->state().textPaths.isEmpty());
    const QString folder = dir.path();
    const QString file = writeFile(dir, "one.txt", "正文");
    // The web link between the two local paths is skipped and the order of the rest is kept. The
    // folder stays a single entry, so the heading counts 2 whatever the folder contains.
    drop(d->txtDropArea(), {QUrl::fromLocalFile(folder), QUrl("http://x/y.txt"), QUrl::fromLocalFile(file)});
    QTRY_COMPARE(d->state().textPaths, (QStringList{folder, file}));
    QTRY_COMPARE(d->findChild<TextView*>("txtHeading")->text(), QString("即将导入2篇文章，请给这些文章设置分类："));
    // Switching sources keeps what each has.
    d->selectImportSource("excel");
    d->selectImportSource("txt");
    QCOMPARE(d->state().textPaths.size(), 2);
    // No category: an empty list. A reply with a message keeps the dialog open.
    answer("article.import.txt", articleImportExportOk({{"msg", "部分文件无法读取"}}));
    d->findChild<QPushButton*>("startTxtImport")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("部分文件无法读取"));
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    const auto* r = articleImportExportLast(f->backend, "article.import.txt");
    QCOMPARE(r->values("txt_list"), (QList<QByteArray>{folder.toUtf8(), file.toUtf8()}));
    QVERIFY(r->values("cate_keys").isEmpty());
    QVERIFY(!importDone);
    QVERIFY(uitest::dismissOverlay());
    // A category, then a clean success closes with true.
    launch(d->addImportCategory());
    // Wait until the category picker lies on top; otherwise finish would close the import dialog
    // itself.
    QTRY_VERIFY(sheet() != d);
    // Stands in for a picked category. "path" holds the parents and "name" the leaf, which the
    // chip joins to "新闻 > 科技", while the request carries only "uni_key".
    sheet()->finish(Json{{"uni_key", "abcdef"}, {"name", "科技"}, {"path", {"新闻"}}});
    QTRY_COMPARE(d->categoryChips()->chips().size(), 1);
    // The chip label contains zero-width spaces, which have to go before the texts can be
    // compared.
    QCOMPARE(d->categoryChips()->chips()[0]->findChild<TextView*>("chipLabel")->text().remove(QChar(0x200B)), QString("新闻 > 科技"));
    answer("article.import.txt", articleImportExportOk());
    d->findChild<QPushButton*>("startTxtImport")->click();
    QTRY_VERIFY(importDone);
    QVERIFY(imported);
    QCOMPARE(articleImportExportLast(f->backend, "article.import.txt")->values("cate_keys"), QList<QByteArray>{"abcdef"});
}

void ArticleImportExportTest::spreadsheetNames_data()
{
    QTest::addColumn<QStringList>("names");
    // The refusal expected for the drop; an empty message means the file is accepted and uploaded.
    QTest::addColumn<QString>("message");
    QTest::newRow("two files") << QStringList{"a.xlsx", "b.xlsx"} << "每次最多只能导入一个文件";
    QTest::newRow("capital suffix") << QStringList{"data.XLSX"} << "请拖入正确的Excel文件，确保文件后缀为.xlsx。";
    QTest::newRow("suffix inside the name") << QStringList{"a.xlsx.bak"} << "请拖入正确的Excel文件，确保文件后缀为.xlsx。";
    // Only the folder carries the suffix. The file itself ends in .txt, so a check that finds
    // ".csv" anywhere in the path would wrongly accept it.
    QTest::newRow("folder named .csv") << QStringList{"x.csv/inner.txt"} << "请拖入正确的Excel文件，确保文件后缀为.xlsx。";
    QTest::newRow("csv") << QStringList{"list.csv"} << "";
}

void ArticleImportExportTest::spreadsheetNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    auto* d = openImport();
    QVERIFY(d);
    d->selectImportSource("excel");
    QList<QUrl> urls;
    for (const QString& n : names) {
        // writeFile cannot create folders, so for "x.csv/inner.txt" the folder "x.csv" is made
        // first.
        if (n.contains('/'))
            QDir(dir.path()).mkpath(n.section('/', 0, 0));
        urls << QUrl::fromLocalFile(writeFile(dir, n));
    }
    // The upload is made to fail so that an accepted file also ends in an error message on the
    // drop view. The last two checks therefore hold for every row.
    answer("file.upload", failure(2, "上传失败"));
    drop(d->excelDropArea(), urls);
    if (message.isEmpty()) {
        QTRY_COMPARE(f->backend.count("file.upload"), 1);
        QCOMPARE(articleImportExportLast(f->backend, "file.upload")->field("is_cache"), QByteArray("true"));
        QTRY_COMPARE(OverlayLayer::currentText(), QString("上传失败"));
    } else {
        QTRY_COMPARE(OverlayLayer::currentText(), message);
        QCOMPARE(f->backend.count("file.upload"), 0);
    }
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(d->currentView() != d->findChild<QWidget*>("columnsView"));
}

void ArticleImportExportTest::spreadsheetUploadAndMarks()
{
    // Three titles but only two examples, so the third column must show "示例：暂无". The marks start
    // as 0 for "标题", -1 for "作者", which matches no option, and 2 for "内容".
    auto* d = spreadsheetOpen(Json{{"head", {"标题", "作者", "内容"}}, {"example", {"示例标题", "张三"}}});
    QVERIFY(d);
    // The file went up as a file part; its reference went to the head reading.
    const auto* up = articleImportExportLast(f->backend, "file.upload");
    QVERIFY(up->part("file"));
    QCOMPARE(up->field("file"), QByteArray("PK-sheet"));
    QCOMPARE(articleImportExportLast(f->backend, "file.excel.head")->field("file"), QByteArray("/up/a.xlsx"));
    QCOMPARE(d->findChild<TextView*>("columnsHeading")->text(), QString("共发现3个字段，请标记以下数据："));
    QCOMPARE(d->state().marks, (QList<int>{0, -1, 2}));
    const auto examples = d->findChildren<TextView*>("columnExample");
    QCOMPARE(examples.size(), 3);
    QCOMPARE(examples[2]->text(), QString("示例：暂无"));
    // The overlay has to be gone first, so that the next one seen is the refusal.
    QTRY_VERIFY(!isOverlayShowing());
    // Marking the second column as title too: refused, that column back to none.
    QComboBox* combo = d->columnDropdowns()[1]->combo();
    const int titleIndex = combo->findData("0");
    combo->setCurrentIndex(titleIndex);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand.
    emit combo->activated(titleIndex);
    QTRY_COMPARE(OverlayLayer::currentText(), QString("字段标记重复"));
    QCOMPARE(d->state().marks, (QList<int>{0, -1, 2}));
    QCOMPARE(d->columnDropdowns()[1]->value(), QString("-1"));
    QVERIFY(uitest::dismissOverlay());
    // Choosing what a column already holds changes nothing and says nothing.
    QCOMPARE(d->validateColumnMark(0, 0), std::nullopt);
    // The wheel over a mark scrolls the list of columns and leaves every mark as it was.
    for (QComboBox* c : {d->columnDropdowns()[0]->combo(), d->columnDropdowns()[2]->combo()}) {
        const QPointF at = QPointF(c->rect().center());
        // One notch downwards. A plain QComboBox would step to its next entry on this event, which
        // would change a mark unnoticed.
        QWheelEvent wheel(at, c->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(c, &wheel);
    }
    QVERIFY(!isOverlayShowing());
    QCOMPARE(d->columnDropdowns()[0]->value(), QString("0"));
    QCOMPARE(d->columnDropdowns()[2]->value(), QString("2"));
    QCOMPARE(d->state().marks, (QList<int>{0, -1, 2}));
    // Refused, then accepted.
    answer("article.import.excel", failure(3, "表格损坏"));
    d->findChild<QPushButton*>("startExcelImport")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("表格损坏"));
    // One value goes out per column, with -1 for an unmarked one, so a value's position tells its
    // column.
    QCOMPARE(articleImportExportLast(f->backend, "article.import.excel")->values("mark"), (QList<QByteArray>{"0", "-1", "2"}));
    QCOMPARE(articleImportExportLast(f->backend, "article.import.excel")->field("file"), QByteArray("/up/a.xlsx"));
    QVERIFY(!importDone);
    QVERIFY(uitest::dismissOverlay());
    answer("article.import.excel", articleImportExportOk({{"total", 1}}));
    d->findChild<QPushButton*>("startExcelImport")->click();
    QTRY_VERIFY(importDone);
    QVERIFY(imported);
}

void ArticleImportExportTest::defaultMarks_data()
{
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<QList<int>>("marks");
    // Marks stand in column order, and -1 means that no option fits.
    QTest::newRow("named columns") << QStringList{"标题", "内容", "摘要", "发布时间"} << QList<int>{0, 2, 1, 8};
    // An option marks a column whose title its text ends with, not one it merely holds.
    QTest::newRow("held, not at the end") << QStringList{"关键词", "文章"} << QList<int>{-1, -1};
    QTest::newRow("the end of the text") << QStringList{"来源网址", "发布到网站", "文章分类"} << QList<int>{6, 7, 4};
    // Every text ends with an empty string, so without a rule of its own an empty title would
    // match an option.
    QTest::newRow("empty titles get none") << QStringList{"", "标题", ""} << QList<int>{-1, 0, -1};
    // Both titles fit option 2. The first column takes it and the second gets -1, so the defaults
    // do not begin with a duplicate.
    QTest::newRow("the first column keeps an option") << QStringList{"内容", "文章内容"} << QList<int>{2, -1};
    QTest::newRow("unknown") << QStringList{"作者", "url"} << QList<int>{-1, -1};
}

void ArticleImportExportTest::defaultMarks()
{
    QFETCH(QStringList, head);
    QFETCH(QList<int>, marks);
    Json h = Json::array();
    for (const QString& t : head)
        h.push_back(t.toStdString());
    // Called without a dialog and without examples: the marks come from the titles alone.
    QCOMPARE(ArticleImportDialog::defaultMarks(Json{{"head", h}}), marks);
}

void ArticleImportExportTest::spreadsheetRefusals()
{
    auto* d = spreadsheetOpen(Json{{"head", {"作者", "内容"}}, {"example", {"a", "b"}}});
    QVERIFY(d);
    d->findChild<QPushButton*>("startExcelImport")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请标记文章标题"));
    QVERIFY(uitest::dismissOverlay());
    d->validateColumnMark(0, 0);
    // The defaults were -1 and 2. The line above marks the title; this one moves the "内容" column
    // from 2 to 1, which leaves no content column and brings up the second refusal.
    d->validateColumnMark(1, 1);
    d->findChild<QPushButton*>("startExcelImport")->click();
    QTRY_COMPARE(OverlayLayer::currentText(), QString("请标记文章内容"));
    // Both refusals happen in the dialog, before any request is sent.
    QCOMPARE(f->backend.count("article.import.excel"), 0);
    QVERIFY(uitest::dismissOverlay());
    // A head reply without columns keeps the drop area.
    d->finish(std::nullopt);
    // The old dialog must have returned before openImport resets importDone, or its late end would
    // set the flag for the new one.
    QTRY_VERIFY(importDone);
    d = openImport();
    d->selectImportSource("excel");
    answer("file.upload", articleImportExportOk({{"file", "/up/b.csv"}}));
    // "excel" is a plain string here instead of an object with a head, so no columns can be read
    // from it.
    answer("file.excel.head", articleImportExportOk({{"excel", "nonsense"}}));
    drop(d->excelDropArea(), {QUrl::fromLocalFile(writeFile(dir, "b.csv"))});
    QTRY_COMPARE(OverlayLayer::currentForm(), QString("error"));
    QVERIFY(d->currentView()->objectName() != "columnsView");
    // The template: the saved path.
    QVERIFY(uitest::dismissOverlay());
    answer("article.excel.demo", articleImportExportOk({{"excel_path", "/tmp/demo.xlsx"}}));
    launch(d->downloadArticleExcelDemo());
    QTRY_COMPARE(OverlayLayer::currentText(), QString("已保存至 /tmp/demo.xlsx"));
    // A success message that stays ten seconds, long enough to read the path.
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
    // Waits three real seconds, so a message that vanishes sooner fails the check; the full ten
    // seconds are not waited out.
    QTest::qWait(3000);
    QCOMPARE(OverlayLayer::currentForm(), QString("success"));
}

TV_TEST_MAIN(ArticleImportExportTest)
#include "test_article_import_export.moc"
