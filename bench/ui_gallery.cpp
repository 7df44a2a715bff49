// A gallery of the shared views, fields and dialogs for looking at them (not a test): ui_gallery <scene>.
// Scenes: fields, confirm, delete, name-new, name-edit, picker, statement.
#include "ui/AiComplianceStatement.h"
#include "ui/Style.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogLayer.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
#include "ui/FramedBox.h"
#include "ui/IconCatalog.h"
#include "ui/ListPickerDialog.h"
#include "ui/NameEditDialog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "shell/AppRoot.h"
#include "shell/WindowTitleBar.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lays out the fields scene: labels in column 0, fields in column 1, and the other views in column
// 2. The page belongs to the parent passed in, and widgets created without a parent get one when a
// layout takes them in.
QWidget* fieldsPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(25, 35, 25, 25);
    grid->setHorizontalSpacing(30);
    grid->setVerticalSpacing(12);
    // Fields passed through form->add take part in form->validate(); those put straight into the
    // grid do not.
    auto* form = new Form(page);
    int row = 0;
    // Puts a label in the current row without moving on. The row++ in the field's own addWidget
    // does that, so each label call must come before its field.
    auto label = [&](const QString& t) { grid->addWidget(buildPlainText(t, {.color = st::black87}), row, 0); };

    label("文本（提示）");
    grid->addWidget(form->add(new FormTextField({.hint = "请输入服务器名称"})), row++, 1);
    label("文本（已填）");
    grid->addWidget(new FormTextField({.initialText = QString("主站服务器")}), row++, 1);
    label("文本（出错）");
    // The validator returns the message to show, or nullopt when the text is acceptable. The field
    // starts empty, so the validation at the end of this function makes it fail.
    auto* bad = form->add(new FormTextField({.hint = "请输入IP地址", .validator = [](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QString("请输入IP地址");
        return std::nullopt;
    }}));
    grid->addWidget(bad, row++, 1);
    label("密码");
    grid->addWidget(new FormTextField({.initialText = QString("secret"), .obscure = true}), row++, 1);
    label("多行框");
    grid->addWidget(new FormTextField({.hint = "每行一个域名", .initialText = QString("a.com\nb.com\nc.com"),
                                       .multilineBox = true, .boxHeight = 110}), row++, 1);
    label("数字（最小1）");
    auto* num = new FormNumberField({.hint = "端口", .initialText = "22", .minimum = 1});
    grid->addWidget(num, row++, 1);
    label("下拉（提示）");
    // The two items name themselves with different keys, title and name, so the dropdown is seen
    // with both.
    grid->addWidget(new FormDropdown({.hint = "请选择分组", .items = Json::parse(R"([{"id":1,"title":"默认分组"},{"id":2,"name":"外贸站"}])")}), row++, 1);
    label("下拉（已选）");
    // The value is the text 2 while the item ids are numbers, so this row also shows that a match
    // across the two types picks the second item.
    grid->addWidget(new FormDropdown({.hint = "请选择分组", .value = "2", .items = Json::parse(R"([{"id":1,"title":"默认分组"},{"id":2,"name":"外贸站"}])")}), row++, 1);
    label("勾选");
    auto* checks = new QWidget;
    auto* cl = new QHBoxLayout(checks);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new FormCheckbox({.value = true, .label = buildPlainText("自动更新", {.color = st::black87})}));
    cl->addWidget(new FormCheckbox({.value = false, .label = buildPlainText("开启SSL", {.color = st::black87})}));
    // Ticked and disabled at once, to compare with the two live boxes beside it.
    cl->addWidget(new FormCheckbox({.value = true, .label = buildPlainText("不可改", {}), .disabled = true}));
    grid->addWidget(checks, row++, 1);

    // Right column: texts, buttons, cards, the empty placeholder.
    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(buildSectionHeading("网站分组"));
    // The long samples show how each kind of text deals with a narrow column: this one is cut with
    // an ellipsis, the plain one wraps, and the path below has no spaces to wrap at.
    rl->addWidget(buildBoldText("粗体文字：一行，过长时以省略号截断的很长很长很长很长的文字", {}));
    rl->addWidget(buildPlainText("普通文字，灰色，可自由换行。普通文字，灰色，可自由换行。普通文字，灰色。"));
    rl->addWidget(buildWrapAnywhereText("/var/www/vhosts/example.com/httpdocs/wp-content/uploads/2026/06/a-very-long-file-name.png"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buildSecondaryButton("取消"));
    buttons->addWidget(buildSecondaryButton("删除", {}, st::red));
    buttons->addWidget(buildPrimaryButton("提交"));
    buttons->addWidget(buildIconButton(icon::add, {}, {.iconSize = 24, .tooltip = "添加"}));
    buttons->addWidget(buildIconLabelButton(icons::label(icon::article, 18, st::indigo), {},
                                            buildPlainText("文库", {.color = st::indigo}), {.gap = 5}));
    buttons->addStretch(1);
    rl->addLayout(buttons);
    auto* cards = new QHBoxLayout;
    cards->addWidget(new FramedBox(buildPlainText("普通卡片", {.color = st::black87}), {.padding = QMargins(15, 15, 15, 15)}));
    // Differs from the card before it by the border width and the selected flag, with equal
    // padding, so the two can be compared side by side.
    cards->addWidget(new FramedBox(buildPlainText("选中卡片", {.color = st::black87}),
                                   {.borderWidth = 1.8, .selected = true, .padding = QMargins(15, 15, 15, 15)}));
    rl->addLayout(cards);
    rl->addWidget(new EmptyPlaceholder("您还没有添加服务器", "请点击右上角的\"+\"，添加服务器！"));
    // The right column spans as many rows as the left one has, so it must be added after the last
    // field, when row has reached its final value of 9.
    grid->addWidget(right, 0, 2, row, 1);
    // Columns 1 and 2 share the spare width equally, while the label column keeps the width of its
    // text.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Show the error look: validate once, then let the message go.
    QTimer::singleShot(300, page, [form, bad] {
        form->validate();
        // Focus goes to the failed field after validation, so the error message is already there
        // when the field becomes active.
        bad->lineEdit()->setFocus();
    });
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Needs the QApplication above it and comes before the first widget, so that the widgets are
    // created with the theme in place.
    AppRoot::setupApplication(); // the application's theme, fonts and style sheet

    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("fields");

    QWidget window;
    // The system frame is turned off because the window brings its own title bar, added to the
    // column below.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(1200, 780);
    window.move(0, 0);
    window.setObjectName("galleryWindow");
    window.setAutoFillBackground(true);
    // palette() returns a constant reference, so a copy is changed and set back. The colour shows
    // because the window fills its own background.
    QPalette galleryPalette = window.palette();
    galleryPalette.setColor(QPalette::Window, QColor(0xEE, 0xF0, 0xF4));
    window.setPalette(galleryPalette);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new WindowTitleBar);
    // Scenes other than fields need just something behind the dialog, so they get a plain label.
    QWidget* body = scene == "fields" ? fieldsPage(&window) : new QLabel("  页面内容", &window);
    col->addWidget(body, 1);
    // Neither layer is kept in a variable: the window is their parent and deletes them. They are
    // created after the title bar and body, which places them above those in the stacking order,
    // and before the timer below opens a dialog.
    new DialogLayer(&window);
    new OverlayLayer(&window);
    window.show();

    // The scene starts after the window has been shown and laid out. The window is captured by
    // reference, which holds because it lives in main until exec returns.
    QTimer::singleShot(200, &window, [scene, &window] {
        if (scene == "confirm") {
            showConfirmDialog(&window, {}, {.title = "退出登录", .message = "确定要退出当前账号吗？这条提示很长很长很长很长很长很长很长很长很长会被截断", .showClose = true});
        } else if (scene == "delete") {
            // The sheet is built and shown in two steps, since the script below needs the pointer
            // to reach its field and button.
            AlertSheet* sheet = buildTypedDeleteConfirm("服务器「web-01」");
            dialogs::showSheet(sheet, &window);
            QTimer::singleShot(300, sheet, [sheet] {
                // Both widgets are found by object name and used without a null check, so the
                // names here must stay equal to those that the sheet sets.
                auto* field = sheet->findChild<FormTextField*>("deleteConfirmField");
                // The word is typed before the click because click() does nothing on a disabled
                // button.
                field->setText("删除");
                sheet->findChild<QPushButton*>("deleteButton")->click();
            });
        } else if (scene == "name-new") {
            showNameEditDialog(&window, "任务");
        } else if (scene == "name-edit") {
            // With a third argument the dialog opens with a present name to edit; the name-new
            // scene leaves it out.
            showNameEditDialog(&window, "分组", "外贸站");
        } else if (scene == "picker") {
            ListPickerOptions o;
            // Reports success at once and deletes nothing. The co_return is what makes the lambda
            // a coroutine, as the return type demands.
            o.onDelete = [](QString) -> QCoro::Task<bool> { co_return true; };
            // Given as text although the ids in the list are numbers; it refers to the second
            // entry.
            o.selectedValue = "2";
            showListPickerDialog(&window, "选择脚本", new EmptyPlaceholder("暂无脚本"),
                                 Json::parse(R"([{"id":1,"name":"产品评测脚本"},{"id":2,"name":"行业新闻脚本"},{"id":3,"title":"问答脚本"},{"id":0,"name":"不显示"}])"),
                                 o);
        } else if (scene == "picker-empty") {
            // An empty array, not null, brings up the placeholder passed before it.
            showListPickerDialog(&window, "选择脚本", new EmptyPlaceholder("暂无脚本", "请先保存一个脚本"), Json::array());
        } else if (scene == "statement") {
            showAiComplianceStatement(&window);
        }
    });
    // No quit timer here: the program runs until its window is closed.
    return app.exec();
}
