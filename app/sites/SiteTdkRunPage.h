#pragma once
// "/site/web_run_tdk": sets title, subtitle, keywords and description of the sites selected on the site list.
// One line per site, "domain||title||subtitle||keywords||description"; lines go to the backend in batches of 100.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class Form;
class ScriptBox;
class TextView;

class SiteTdkRunPage : public Page {
    Q_OBJECT
public:
    static constexpr int batchSize = 100;

    struct State {
        QString tdk;
        Json tdkList = Json::array();
    };

    explicit SiteTdkRunPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }
    ScriptBox* tdkBox() const { return box_; }
    TextView* countLine() const { return count_; }

    // The message for the first malformed line, or nothing when every line is empty or has five fields.
    static std::optional<QString> findMalformedLine(const QStringList& lines);

    QCoro::Task<> prepareTdkLines();
    QCoro::Task<> confirmTdkRun();

protected:
    void render() override;

private:
    QCoro::Task<> runTdkLines();

    Json args_;
    State state_;
    Form* form_ = nullptr;
    ScriptBox* box_ = nullptr;
    TextView* count_ = nullptr;
};
