#pragma once
// The settings with which the backend writes or rewrites articles, under one of four titles: "智能辅写" (account
// and script), "智能改写" (and the parts to rewrite), "写作设置" (and categories) and "关键词写文章" (and
// publishing). The script is checked with "ai.check" and kept in the script history; nothing is written here.
#include "articles/WritingScriptDialog.h"

#include <QStringList>

class CategoryChips;

class AiWritingSettingsDialog : public WritingScriptDialog {
    Q_OBJECT
public:
    AiWritingSettingsDialog(const QString& title, qint64 apiId, const QStringList& cateKeys, const QString& script,
                            QWidget* parent = nullptr);
    static int heightFor(const QString& title);

    // {"api_id", "script", "publish", "rewrite", "cate_keys", "cate_list"}
    const Json& settings() const { return settings_; }

    void toggleRewriteItem(const QString& item);
    QCoro::Task<> addSettingsCategory();
    QCoro::Task<> submitAiWritingSettings();

    QList<FormCheckbox*> rewriteBoxes() const { return rewriteBoxes_; }
    CategoryChips* categoryChips() const { return chips_; }
    QWidget* addCategoryButton() const { return addCategory_; }
    QWidget* rewriteRow() const { return rewriteRow_; }
    QWidget* categoryRow() const { return categoryRow_; }
    QWidget* publishRow() const { return publishRow_; }
    QPushButton* submitButton() const { return submit_; }

protected:
    void render() override;

private:
    QCoro::Task<> open();
    QCoro::Task<> loadGivenCategories();

    QString title_;
    qint64 apiId_ = 0;
    QStringList givenKeys_;
    bool scriptGiven_ = false;
    bool submitting_ = false;
    Json settings_;
    QList<FormCheckbox*> rewriteBoxes_;
    CategoryChips* chips_ = nullptr;
    QWidget* addCategory_ = nullptr;
    QWidget* rewriteRow_ = nullptr;
    QWidget* categoryRow_ = nullptr;
    QWidget* publishRow_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The settings map after "提交", or nothing after the close button.
QCoro::Task<std::optional<Json>> showAiWritingSettingsDialog(QWidget* owner, QString title, std::int64_t apiId = 0,
                                                             QStringList cateKeys = {}, QString script = {});
