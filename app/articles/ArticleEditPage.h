#pragma once
// "/article/edit": one article's title, content, keywords, description and categories; save (in place or as a new
// article), delete, and the AI, insertion and translation actions on its fields. Going back hands the caller the
// last saved article (an empty map before any save); a deletion closes the page with {"is_delete": true}.
#include "shell/Page.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ArticleCategoryChips;
class Form;
class FormTextField;
class QPushButton;
struct LoadingStep;

class ArticleEditPage : public Page {
    Q_OBJECT
public:
    struct State {
        Json article = Json{{"id", 0},       {"status", 1},          {"title", ""},  {"content", ""},
                            {"description", ""}, {"keywords", Json::array()}, {"album_id", 0}};
    };

    explicit ArticleEditPage(Json args, QWidget* parent = nullptr);

    // The dialog this page opens that tests script, with its own signature. It starts as the real one
    // (ArticleEditPage.cpp); a test puts a fake in.
    struct Dialogs {
        Dialogs();
        std::function<QCoro::Task<std::optional<Json>>(QWidget* owner, QString title, std::int64_t apiId,
                                                       QStringList cateKeys, QString script)>
            showAiWritingSettingsDialog;
    };
    Dialogs dialogs;
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }

    FormTextField* titleField() const { return title_; }
    FormTextField* contentField() const { return content_; }
    FormTextField* keywordsField() const { return keywords_; }
    FormTextField* descriptionField() const { return description_; }
    ArticleCategoryChips* categoryChips() const { return chips_; }

    QCoro::Task<> addArticleCategory();
    void removeArticleCategory(const QString& key);
    QCoro::Task<> confirmSaveArticle();
    QCoro::Task<> confirmDeleteArticle();
    QCoro::Task<> generateArticleTitle();
    QCoro::Task<> generateArticleKeywords();
    QCoro::Task<> confirmLocalKeywordExtraction();
    QCoro::Task<> generateArticleDescription();
    QCoro::Task<> writeArticleContent();
    QCoro::Task<> insertArticleImages();
    QCoro::Task<> insertArticleCodes();
    QCoro::Task<> translateArticle();

    // The keyword text as the record's list: "，" counts as ",", the ends trimmed; an empty text gives [""]
    // while typing and [] at the check (forCheck).
    static Json splitKeywords(const QString& text, bool forCheck);

private:
    QCoro::Task<> open();
    QCoro::Task<bool> saveArticle(bool asNew);
    QCoro::Task<bool> deleteArticle();
    QCoro::Task<> extractLocalKeywords();
    // The model-picked actions: method by its wrapper, the reply's key into the record's key.
    enum class Take { Title, Keywords, Description };
    QCoro::Task<> takeWithModel(Take what);
    // The reply's replyKey (a text, or a list) into the article's field, the request behind the loading form.
    QCoro::Task<> putReplyInto(const char* field, const char* replyKey, bool list, QCoro::Task<Json> call,
                               LoadingStep step);
    // Images or codes put into the content by the backend, after their settings dialog.
    QCoro::Task<> insertIntoContent(bool images);
    void render() override;

    Json args_;
    State state_;
    Form* form_ = nullptr;
    FormTextField* title_ = nullptr;
    FormTextField* content_ = nullptr;
    FormTextField* keywords_ = nullptr;
    FormTextField* description_ = nullptr;
    ArticleCategoryChips* chips_ = nullptr;
};
