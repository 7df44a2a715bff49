#pragma once
// "/site/web_run_sql": runs SQL on the databases of the sites selected on the site list. The script is typed,
// made from a dropped spreadsheet, or filled with the backend's per-site template; it goes to the backend in
// parts separated by blank lines, one after the other.
#include "shell/Page.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class FormCheckbox;
class Form;
class ScriptBox;
class TextView;

class SiteSqlRunPage : public Page {
    Q_OBJECT
public:
    struct State {
        bool dropHover = false;
        QString script;
        bool allSame = true;
        Json domainList = Json::array();
    };

    explicit SiteSqlRunPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }
    ScriptBox* scriptBox() const { return box_; }
    FormCheckbox* allSameBox() const { return allSame_; }
    TextView* countLine() const { return count_; }
    QWidget* dropZone() const { return zone_; }

    QCoro::Task<> prepareSqlScript();
    void toggleSqlAllSame(bool value);
    QCoro::Task<> makeSqlFromExcel(QStringList files);
    QCoro::Task<> downloadSqlTemplate();
    QCoro::Task<> confirmSqlRun();
    void setDropHover(bool hover);

protected:
    void render() override;

private:
    QCoro::Task<> runSqlScript();

    Json args_;
    State state_;
    quint64 generation_ = 0;
    Form* form_ = nullptr;
    ScriptBox* box_ = nullptr;
    FormCheckbox* allSame_ = nullptr;
    TextView* count_ = nullptr;
    TextView* zoneText_ = nullptr;
    QWidget* zone_ = nullptr;
};
