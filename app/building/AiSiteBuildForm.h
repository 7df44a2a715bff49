#pragma once
// The form of the AI build page: the model button and the history link, the language, the title instruction and
// its button, the style, colour, layout and other lines (with "重置" back to the defaults), the link ring and
// "生成网站代码". It edits the page's form record in place; the page says what the buttons do and redraws after
// a change it must show.
#include "core/Json.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

class FormCheckbox;
class FormDropdown;
class FormTextField;
class QPushButton;

class AiSiteBuildForm : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> chooseModels;
        std::function<void()> showHistory;
        std::function<void()> generateTitles;
        std::function<void()> startGeneration;
        std::function<void()> changed; // a line, a reset or the link ring changed the record
    };

    // form: the record edited in place; languages: the list a language choice is looked up in.
    AiSiteBuildForm(Json& form, const Json& languages, Actions actions, QWidget* parent = nullptr);

    static Json defaultForm();
    static const QStringList& defaultStyles();
    static const QStringList& defaultColors();
    static const QStringList& defaultLayouts();
    // Fills what a stored or historic record lacks: the language, the default lines, the account lists.
    static void normalise(Json& form);

    // Until then the fields' reports are their own first texts, not the user's, and change nothing.
    void setLive() { live_ = true; }
    void setLanguages(const Json& languages);
    // The fields from the record; `rows` planned sites are counted on the titles button.
    void render(std::size_t rows);

    QPushButton* modelButton() const { return models_; }
    QWidget* historyLink() const { return history_; }
    FormDropdown* languageField() const { return language_; }
    FormTextField* titleInstructionField() const { return titleScript_; }
    QPushButton* titlesButton() const { return titles_; }
    FormTextField* field(const QString& key) const;
    QWidget* resetButton(const QString& key) const;
    FormCheckbox* linkOn() const { return linkOn_; }
    FormCheckbox* linkOff() const { return linkOff_; }
    QPushButton* generateButton() const { return generate_; }

private:
    void changed() const;
    // A primary button, named for the tests, that runs one of the page's actions.
    QPushButton* actionButton(const QString& text, const QString& name, std::function<void()> Actions::*action);

    Json& form_;
    const Json& languages_;
    Actions actions_;
    bool live_ = false;

    QPushButton* models_ = nullptr;
    QWidget* history_ = nullptr;
    FormDropdown* language_ = nullptr;
    FormTextField* titleScript_ = nullptr;
    QPushButton* titles_ = nullptr;
    std::map<QString, FormTextField*> lines_; // "style", "color", "layout", "script"
    std::map<QString, QWidget*> resets_;
    FormCheckbox* linkOn_ = nullptr;
    FormCheckbox* linkOff_ = nullptr;
    QPushButton* generate_ = nullptr;
};
