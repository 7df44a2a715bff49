#pragma once
// "GPT写文章": queues AI writing of new articles, one per row (a title, keywords or both), with the account, the
// writing script, categories, titles made in bulk, keywords taken from titles, and optional publishing of what
// gets written. "开始写作" queues every usable row once and closes with the queued article records.
#include "articles/WritingScriptDialog.h"

class FormTextField;
class QScrollArea;
class QVBoxLayout;
class CategoryChips;

// "批量生成标题": titles from an instruction through the chosen account, or typed one per line
// ("标题｜｜｜关键词，关键词"); closes with the rows they make.
class AiBatchTitleDialog : public SimpleDialog {
    Q_OBJECT
public:
    AiBatchTitleDialog(qint64 accountId, const QString& titles, QWidget* parent = nullptr);
    // The rows of a titles text, in line order; blank lines are skipped.
    static Json parseTitleLines(const QString& text);

    FormTextField* instructionField() const { return instruction_; }
    FormTextField* titlesField() const { return titles_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* submitButton() const { return submit_; }

    QCoro::Task<> generateBatchTitles();
    void submitBatchTitles();

private:
    qint64 accountId_ = 0;
    QString instructionText_;
    QString titlesText_;
    Form* form_ = nullptr;
    FormTextField* instruction_ = nullptr;
    FormTextField* titles_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* submit_ = nullptr;
};

class AiWritingDialog : public WritingScriptDialog {
    Q_OBJECT
public:
    static constexpr int rowHeight = 114;

    explicit AiWritingDialog(const Json& args, QWidget* parent = nullptr);

    // The rows: "title", "keywords" and, for rows that share the template's categories, "_template" true.
    const Json& rows() const { return rows_; }
    const Json& rowTemplate() const { return template_; }
    // Ids from min to max that are not among the queued ids, for "article.publish.start".
    static Json excludedIds(QList<qint64> ids);

    QCoro::Task<> addWritingCategory();
    void addWritingRow();
    void removeWritingRow(int index);
    QCoro::Task<> showBatchTitleDialog();
    QCoro::Task<> confirmRowKeywordExtraction(int index);
    QCoro::Task<> startAiWriting();
    void openManualWriting();

    QList<QWidget*> rowWidgets() const { return rowWidgets_; }
    QScrollArea* rowList() const { return rowScroll_; }
    CategoryChips* categoryChips() const { return chips_; }
    QWidget* addCategoryButton() const { return addCategory_; }
    QPushButton* batchButton() const { return batch_; }
    QPushButton* addRowButton() const { return addRow_; }
    QPushButton* manualButton() const { return manual_; }
    QPushButton* startButton() const { return start_; }

protected:
    void render() override;

private:
    QCoro::Task<> open();
    QCoro::Task<> extractRowKeywords(int index, bool allRows);
    void rebuildRows();
    void storeRowTitle(int index, const QString& text);
    void storeRowKeywords(int index, const QString& text);
    // Scrolls the row list to y (-1: its end) now and again while the list's height settles, as rows made in
    // this turn are laid out later; a scroll of the user's own ends it.
    void scrollRowsTo(int y);
    void applyRowScroll();
    // A template row about to leave the list hands its title and keywords to the template ("人工撰写" takes them).
    void keepTemplateValues(const Json& row);
    // The row as "article.write.add" gets it, or nothing when it has neither title nor keyword.
    std::optional<Json> queuedRow(const Json& row) const;

    Json template_;
    Json rows_ = Json::array();
    bool starting_ = false;
    bool rebuilding_ = false;
    CategoryChips* chips_ = nullptr;
    QWidget* addCategory_ = nullptr;
    QScrollArea* rowScroll_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    std::optional<int> rowScrollTarget_;
    QList<QWidget*> rowWidgets_;
    QPushButton* batch_ = nullptr;
    QPushButton* addRow_ = nullptr;
    QPushButton* manual_ = nullptr;
    QPushButton* start_ = nullptr;
};

// The queued article records after "开始写作", or nothing after the close button or "人工撰写".
QCoro::Task<std::optional<Json>> showAiWritingDialog(QWidget* owner, Json args);
