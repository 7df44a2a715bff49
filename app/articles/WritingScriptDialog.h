#pragma once
// What the AI writing dialog and the AI writing settings dialog share: the text-generation account and its
// languages, the writing script fields ("模式", "语种", "角色", "风格", "指令" with its history, the lengths), the
// script's check through "ai.check" and its history under "article_start_script4", and the publish settings.
#include "ui/DialogFrame.h"

#include <QList>
#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormCheckbox;
class FormDropdown;
class FormTextField;
class IconButton;
class QPushButton;
class QVBoxLayout;

namespace writing {

// {"mode": "02", "language": "英语", "command": [], "words": 0, "section": 0, "section_words": 0}
Json defaultScript();
// The remembered script ("article_start_script4"), or nothing when unset or not a map.
std::optional<Json> readWritingScript();
void saveWritingScript(const Json& script);
// The script as the plain text "ai.check" vets: {key: value, key: [a, b]}, texts without quotes.
QString scriptPrompt(const Json& script);
// A keywords text: "，" counts as ",", split at ","; empty items are left out.
Json splitKeywords(const QString& text);
// Empty items left out of a list of keywords.
Json cleanKeywords(const Json& keywords);
// A whole number with an optional sign and blanks around it; an empty text is 0.
std::optional<qint64> wholeNumber(const QString& text);

} // namespace writing

class WritingScriptDialog : public SimpleDialog {
    Q_OBJECT
public:
    struct WritingState {
        Json script = Json::object();
        Json options = Json::array(); // the placeholder, then the accounts with their label in "title"
        Json chosen;                  // the chosen account
        Json languages = Json::array();
        qint64 languageId = 0;
        Json publish = Json::object(); // publish settings; empty: no publishing
    };

    explicit WritingScriptDialog(const QString& title, QWidget* parent = nullptr);
    const WritingState& writingState() const { return ws_; }

    QCoro::Task<> changeModel(QString value);
    QCoro::Task<> pickScriptFromHistory();
    QCoro::Task<> editPublishSettings();

    Form* form() const { return form_; }
    FormDropdown* modelDropdown() const { return model_; }
    FormDropdown* languageDropdown() const { return language_; }
    FormCheckbox* simpleBox() const { return simple_; }
    FormCheckbox* professionalBox() const { return professional_; }
    FormTextField* roleField() const { return role_; }
    FormTextField* styleField() const { return style_; }
    FormTextField* commandField() const { return command_; }
    FormTextField* sectionField() const { return section_; }
    FormTextField* sectionWordsField() const { return sectionWords_; }
    // The information icon beside the section length, or nothing.
    QWidget* sectionWordsInfo() const { return sectionWordsInfo_; }
    FormTextField* wordsField() const { return words_; }
    QWidget* historyButton() const { return history_; }
    QPushButton* publishButton() const { return publishButton_; }

protected:
    // The "模型" dropdown.
    FormDropdown* buildModelDropdown(const QString& hint);
    // The script rows, one under another, with labels of labelWidth.
    void addScriptRows(QVBoxLayout* column, int labelWidth, int commandHeight);
    QPushButton* buildPublishButton();

    // The account search; the wanted id is wantedId when above 0, else the remembered one. Then the languages.
    QCoro::Task<> loadAccounts(qint64 wantedId);
    QCoro::Task<bool> loadLanguages();
    // "ai.check" on the script under the loading overlay; false (message shown) when refused.
    QCoro::Task<bool> checkScript();
    QCoro::Task<> addScriptToHistory();
    // Categories picked one at a time into holder's "cate_keys" and "cate_list".
    QCoro::Task<bool> pickCategoryInto(Json* holder);

    virtual void render();
    void renderScript();

    WritingState ws_;
    Form* form_ = nullptr;
    bool rememberChoice_ = true;   // a usable pick goes to "text_select_gpt"
    bool storePublish_ = false;    // the publish settings go to "article_start_publish"
    int historyHeight_ = 500;
    bool sectionLengthInfo_ = false; // the section length gets a short hint and an information icon

private:
    void setMode(const QString& mode);

    FormDropdown* model_ = nullptr;
    FormDropdown* language_ = nullptr;
    FormCheckbox* simple_ = nullptr;
    FormCheckbox* professional_ = nullptr;
    FormTextField* role_ = nullptr;
    FormTextField* style_ = nullptr;
    FormTextField* command_ = nullptr;
    FormTextField* section_ = nullptr;
    FormTextField* sectionWords_ = nullptr;
    QWidget* sectionWordsInfo_ = nullptr;
    FormTextField* words_ = nullptr;
    QWidget* sectionRow_ = nullptr;
    QWidget* sectionWordsRow_ = nullptr;
    QWidget* wordsRow_ = nullptr;
    QWidget* history_ = nullptr;
    QPushButton* publishButton_ = nullptr;
};
