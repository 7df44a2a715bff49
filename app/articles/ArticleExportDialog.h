#pragma once
// "导出文章": the file type of an export and, for text files, its fields, prefixes and tag removal. Starts from the
// last submitted form (preference "article_export_form") and stores the form again on "提交".
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class FormCheckbox;
class QPushButton;

class ArticleExportDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit ArticleExportDialog(QWidget* parent = nullptr);
    // {"ext", "field", "clear_html", "prefix"}
    const Json& form() const { return form_; }
    static Json initialForm();
    // The stored form, or the initial one when none is stored or it does not read as a form.
    static Json loadArticleExportForm();

    QPushButton* choice(const QString& ext) const { return ext == QLatin1String("excel") ? excel_ : txt_; }
    FormCheckbox* fieldBox(const QString& key) const;
    FormCheckbox* prefixBox() const { return prefix_; }
    FormCheckbox* clearHtmlBox() const { return clearHtml_; }
    QWidget* fieldRow() const { return fieldRow_; }
    QPushButton* submitButton() const { return submit_; }

    void toggleField(const QString& key);
    void submitArticleExport();

private:
    void render();

    Json form_;
    QPushButton* txt_ = nullptr;
    QPushButton* excel_ = nullptr;
    QWidget* fieldRow_ = nullptr;
    QList<QPair<QString, FormCheckbox*>> fieldBoxes_;
    FormCheckbox* prefix_ = nullptr;
    FormCheckbox* clearHtml_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The submitted export form, or nothing when closed.
QCoro::Task<std::optional<Json>> showArticleExportDialog(QWidget* owner);
