#pragma once
// "/api": the AI service accounts by kind, one card each in the sections "文本生成", "图片生成" and "翻译". Each
// card opens the account dialog to set up, edit or copy its account; keys show masked only.
#include "shell/Page.h"

#include <optional>
#include <qcoro/qcorotask.h>

class CardFlow;

class AiServicePage : public Page {
    Q_OBJECT
public:
    enum class Card { None, ApiKey, AppId, Translation };
    enum Section { TextSection, ImageSection, TransSection, SectionCount };

    struct State {
        Json accounts = Json::array(); // as the last search gave them, plus copies added here
        // By account id: what was entered in a save the backend refused; the card keeps the stored record.
        Json entered = Json::object();
    };

    explicit AiServicePage(QWidget* parent = nullptr);
    QString title() const override;

    // Which card an account gets, and in which section; Card::None for an account that is not shown.
    static Card cardFor(const Json& account);
    static Section sectionFor(const Json& account);
    // Set up: the key (or APPID) the card needs is filled in.
    static bool isSetUp(const Json& account);

    const State& state() const { return state_; }
    // The cards of a section, in list order (for tests).
    QList<QWidget*> cards(Section section) const;

    QCoro::Task<> setUpAccount(Json account);
    QCoro::Task<> editAccount(Json account);
    QCoro::Task<> copyAccount(Json account);

protected:
    void render() override;

private:
    QCoro::Task<> load();
    void reload();
    void replaceRecord(const Json& saved);
    // The account dialog in edit mode, opened with what a refused save left, if anything.
    QCoro::Task<std::optional<Json>> editInDialog(const Json& account);

    State state_;
    CardFlow* flows_[SectionCount] = {};
};
