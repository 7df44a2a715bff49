/*
 * Edits one server's protection rules in a form and sends them to the backend as one map.
 * withDefaults seeds the form's values, the checkboxes write into that map directly, and the text
 * and number fields write into it from their validators, so validation has to run before the map
 * is read. An accepted map is put in a holder shared with showFail2banDialog, and the dialog stays
 * open afterwards. When it closes, by whatever button, showFail2banDialog merges the last accepted
 * map into its copy of the server record.
 */
#include "servers/Fail2banDialog.h"

#include "core/ServerRpc.h"
#include "servers/ServerChecks.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The form area has a fixed size, so the dialog does not change its size with the contents of the
// fields.
constexpr int kFail2banFormWidth = 600;
constexpr int kFail2banFormHeight = 350;
constexpr int kFail2banLabelWidth = 110;
constexpr int kSubtitleGap = 8;

// One numeric setting and the value it takes when the record holds zero or no number for it.
struct NumberDefault {
    const char* key;
    int value;
};
// The find and band times are in seconds, as the unit labels beside the fields show; 86400 is one
// day.
constexpr NumberDefault kNumberDefaults[] = {
    {"cc_max_try", 12},    {"scan_max_try", 12},    {"cc_find_time", 6},
    {"scan_find_time", 6}, {"cc_band_time", 86400}, {"scan_band_time", 86400},
};
// Each of these keys holds a comma-separated list as text, not a number, so they are filled in
// separately from the numbers.
constexpr const char* kPortKeys[] = {"cc_port", "scan_port"};
constexpr const char* kDefaultPorts = "80,443";

// The fixed width equals the minimum of grid column 0, which keeps the labels of all rows in one
// column.
TextView* fail2banLabel(const QString& text)
{
    TextView* t = buildPlainText(text, {.color = st::black87, .maxLines = 1});
    t->setFixedWidth(kFail2banLabelWidth);
    return t;
}

TextView* unit(const QString& text) { return buildPlainText(text, {.color = st::black87, .maxLines = 1}); }

// The line under the title: alias "web" and name "srv1" give "web - srv1", and without an alias
// the name stands alone.
QString subtitleOf(const Json& server)
{
    const QString alias = qtextOf(server, "alias");
    const QString name = qtextOf(server, "name");
    return alias.isEmpty() ? name : alias + " - " + name;
}

// The whole map goes out under "fail2ban", while the server record keeps it under "fail2Ban"; the
// two spellings are separate keys and must not be swapped.
QCoro::Task<Json> sendSettings(int hostId, const Json& settings)
{
    Json args = Json::object();
    args["host_id"] = hostId;
    args["fail2ban"] = settings;
    return rpcHostConfigSet(std::move(args));
}

} // namespace

Json Fail2banDialog::withDefaults(const Json& server)
{
    // Works on a copy, so filling in defaults never alters the server record passed in.
    Json map = mapOf(mapOf(server, "config"), "fail2Ban");
    // A record without rules starts with every switch off; the loops below then add the numbers
    // and ports.
    if (map.empty())
        map = Json{{"status", false}, {"cc", false}, {"scan", false}, {"web_old", false}, {"web_new", false}};
    // Zero counts as unset, which suits fields whose minimum is 1: a "cc_max_try" of 0 becomes 12,
    // while a stored 5 stays 5.
    for (const NumberDefault& d : kNumberDefaults)
        if (intOf(map, d.key) == 0)
            map[d.key] = d.value;
    for (const char* k : kPortKeys)
        if (textOf(map, k).empty())
            map[k] = kDefaultPorts;
    return map;
}

Fail2banDialog::Fail2banDialog(const Json& server, std::shared_ptr<std::optional<Json>> saved, QWidget* parent)
    : SimpleDialog(QStringLiteral("Fail2ban-批量设置"), parent)
    , hostId_(int(intOf(server, "id")))
    , saved_(std::move(saved))
{
    setObjectName(QStringLiteral("fail2banDialog"));
    styleDialogSheet(this);
    form_ = new Form(this);
    // The values must be in place before the widgets are built, because each field and box takes
    // its initial state from this map.
    form_->values() = withDefaults(server);
    Form* form = form_;
    // The callbacks that touch the dialog hold this guarded pointer and check it first, as they
    // may run after it was destroyed.
    QPointer<Fail2banDialog> self(this);

    TextView* sub = buildPlainText(subtitleOf(server), {.maxLines = 1});
    sub->setPixelSize(st::textSmall);
    sub->setObjectName(QStringLiteral("serverLine"));
    contentLayout()->addWidget(sub);
    contentLayout()->addSpacing(kSubtitleGap);

    auto* box = new QWidget;
    box->setFixedSize(kFail2banFormWidth, kFail2banFormHeight);
    QGridLayout* grid = lay::grid(box);
    grid->setHorizontalSpacing(st::gap);
    grid->setVerticalSpacing(st::gapItem);
    grid->setColumnMinimumWidth(0, kFail2banLabelWidth);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // Shared by the row-building lambdas below, which place their widgets at this row and advance
    // it, so the order of the calls is the order on screen.
    int row = 0;

    // "开启" and "停止" are one switch shown as two boxes.
    on_ = new FormCheckbox({.value = boolOf(form->values(), "status"), .label = unit(QStringLiteral("开启")),
                            .onChange = [self](bool v) {
                                if (!self)
                                    return;
                                self->form_->values()["status"] = v;
                                self->render();
                            }});
    on_->setObjectName(QStringLiteral("statusOn"));
    // This box shows the opposite of "status" and writes the opposite back. Unticking it passes v
    // = false, stores status = true, and render() then ticks the other box, so exactly one of the
    // two is ticked.
    off_ = new FormCheckbox({.value = !boolOf(form->values(), "status"), .label = unit(QStringLiteral("停止")),
                             .onChange = [self](bool v) {
                                 if (!self)
                                     return;
                                 self->form_->values()["status"] = !v;
                                 self->render();
                             }});
    off_->setObjectName(QStringLiteral("statusOff"));
    grid->addWidget(fail2banLabel(QStringLiteral("服务状态")), row, 0, Qt::AlignVCenter);
    grid->addWidget(on_, row, 1);
    grid->addWidget(off_, row, 2);
    ++row;

    grid->addWidget(buildBoldText(QStringLiteral("简单防CC")), row, 1);
    grid->addWidget(buildBoldText(QStringLiteral("防止站点扫描SCAN")), row, 2);
    ++row;

    // Builds a number field bound to one key of the map. This lambda captures by reference because
    // it runs only inside the constructor; the validator outlives it and so copies the form
    // pointer and the key.
    auto number = [&](const char* key, const QString& hint) {
        const std::string k = key;
        FormNumberFieldOptions o;
        o.hint = hint;
        o.initialText = qtextOf(form->values(), key);
        o.minimum = 1;
        o.keepOwnText = true;
        // Refuses nothing itself: it is here to carry the entered number into the map.
        o.validator = [form, k](const Json& v) -> std::optional<QString> {
            form->values()[k] = v;
            return std::nullopt;
        };
        auto* f = form->add(new FormNumberField(o));
        f->setObjectName(QString::fromLatin1(key));
        return f;
    };
    // Lays out one setting as label, CC field, SCAN field and unit, in grid columns 0 to 3.
    auto numberRow = [&](const QString& text, const char* cc, const QString& ccHint, const char* scan,
                         const QString& scanHint, const QString& unitText) {
        grid->addWidget(fail2banLabel(text), row, 0, Qt::AlignVCenter);
        grid->addWidget(number(cc, ccHint), row, 1);
        grid->addWidget(number(scan, scanHint), row, 2);
        grid->addWidget(unit(unitText), row, 3, Qt::AlignVCenter);
        ++row;
    };
    numberRow(QStringLiteral("最大重试次数"), "cc_max_try", QStringLiteral("CC最大重试次数"), "scan_max_try",
              QStringLiteral("SCAN最大重试次数"), QStringLiteral("次"));
    numberRow(QStringLiteral("周期"), "cc_find_time", QStringLiteral("输入CC周期，单位秒"), "scan_find_time",
              QStringLiteral("输入SCAN周期，单位秒"), QStringLiteral("秒"));
    numberRow(QStringLiteral("禁止时间"), "cc_band_time", QStringLiteral("输入CC禁止时间，单位秒"), "scan_band_time",
              QStringLiteral("输入SCAN禁止时间，单位秒"), QStringLiteral("秒"));

    // Like number(), but for a port list: the map receives the trimmed text, and only after both
    // checks passed, so a refused entry leaves the previous value there.
    auto port = [&](const char* key, const QString& hint) {
        const std::string k = key;
        FormTextFieldOptions o = dialogField(hint);
        o.padding = st::fieldPadding; // as tall as the number fields beside
        o.initialText = qtextOf(form->values(), key);
        o.validator = [form, k](const QString& text) -> std::optional<QString> {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QStringLiteral("请输入端口号");
            // The list goes into the server's firewall rules: ports only.
            if (!isPortText(t, true))
                return QStringLiteral("端口格式不正确");
            form->values()[k] = t.toStdString();
            return std::nullopt;
        };
        auto* f = form->add(new FormTextField(o));
        f->setObjectName(QString::fromLatin1(key));
        return f;
    };
    grid->addWidget(fail2banLabel(QStringLiteral("端口")), row, 0, Qt::AlignVCenter);
    grid->addWidget(port("cc_port", QStringLiteral("监听的CC端口：80,443")), row, 1);
    grid->addWidget(port("scan_port", QStringLiteral("监听的SCAN端口：80,443")), row, 2);
    ++row;

    // Flags have no validator; the box writes each change into the map at once.
    auto flag = [&](const char* key, const QString& text) {
        const std::string k = key;
        auto* c = new FormCheckbox({.value = boolOf(form->values(), key), .label = unit(text),
                                    .onChange = [form, k](bool v) { form->values()[k] = v; }});
        c->setObjectName(QString::fromLatin1(key));
        return c;
    };
    grid->addWidget(fail2banLabel(QStringLiteral("保护模式")), row, 0, Qt::AlignVCenter);
    grid->addWidget(flag("cc", QStringLiteral("简单防CC")), row, 1);
    grid->addWidget(flag("scan", QStringLiteral("防止站点扫描")), row, 2);
    ++row;
    grid->addWidget(fail2banLabel(QStringLiteral("适用范围")), row, 0, Qt::AlignVCenter);
    grid->addWidget(flag("web_old", QStringLiteral("已有站点")), row, 1);
    grid->addWidget(flag("web_new", QStringLiteral("新站自动应用当前配置")), row, 2);
    ++row;
    // The empty row after the last one takes the spare height, which keeps the filled rows
    // together at the top.
    grid->setRowStretch(row, 1);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("执行"), [self] {
        if (self)
            launch(self->saveFail2banSettings());
    }, QStringLiteral("runButton")));
}

const Json& Fail2banDialog::settings() const { return form_->values(); }

// Sets both boxes from "status", the single source for them; call it after every change of that
// value.
void Fail2banDialog::render()
{
    const bool status = boolOf(form_->values(), "status");
    on_->setValue(status);
    off_->setValue(!status);
}

QCoro::Task<> Fail2banDialog::saveFail2banSettings()
{
    QPointer<Fail2banDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    // Rules that apply to neither existing nor new sites would have no target, so at least one of
    // the two must be ticked before anything is sent.
    if (!boolOf(form_->values(), "web_old") && !boolOf(form_->values(), "web_new")) {
        showInfoToast(QStringLiteral("请选择适用范围"));
        co_return;
    }
    // A snapshot taken before the wait: what is recorded as accepted below is what was sent, even
    // if the form's values change meanwhile.
    const Json settings = form_->values();
    QCoro::Task<Json> call = sendSettings(hostId_, settings);
    // A refusal shows as information; the success message takes the loading form's place.
    QCoro::Task<std::optional<Json>> sending = requestBehindLoading(
        this, std::move(call), {.failAsInfo = true, .keepOpen = true, .loadingText = QStringLiteral("正在设置防爆破")});
    const std::optional<Json> reply = co_await sending;
    // Without an accepted reply the holder keeps what an earlier successful run put there, if
    // anything.
    if (!reply)
        co_return;
    *saved_ = settings;
    showSuccessToast(QStringLiteral("防爆破设置成功"));
}

// The server is taken by value because this coroutine still needs it after the dialog has closed.
QCoro::Task<std::optional<Json>> showFail2banDialog(QWidget* owner, Json server)
{
    // Shared with the dialog so that the result outlives it. Closing with the cancel button after
    // a successful run therefore still returns the accepted rules.
    auto saved = std::make_shared<std::optional<Json>>();
    co_await dialogs::showSheet(new Fail2banDialog(server, saved), owner);
    if (!saved->has_value())
        co_return std::nullopt;
    // Only "config"."fail2Ban" is replaced; the other keys of the record and of its config are
    // carried over unchanged.
    Json updated = server.is_object() ? server : Json::object();
    Json config = mapOf(updated, "config");
    config["fail2Ban"] = **saved;
    updated["config"] = config;
    co_return updated;
}
