#include "articles/ArticleCategorySetDialog.h"

#include "articles/CategoryTreePickerDialog.h"
#include "articles/ChoiceButton.h"
#include "articles/DialogRows.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLabelWidth = 70;
constexpr int kChipGapX = 8;
constexpr int kChipGapY = 15;

QString chipLabel(const Json& category)
{
    QStringList parts;
    for (const Json& p : listOf(category, "path"))
        if (auto t = json::toText(p))
            parts << json::q(*t);
    parts << qtextOf(category, "name");
    return parts.join(QStringLiteral(" > "));
}

QWidget* row(const QString& label, QWidget* field)
{
    return formRow(label, field, kLabelWidth);
}

} // namespace

// The chips and the link after them, left to right in lines that wrap.
class CategoryChipFlow : public QWidget {
public:
    QList<QWidget*> items;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {300, place(width() > 0 ? width() : 300, false)}; }
    void relayout()
    {
        setMinimumHeight(place(width(), true));
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    int place(int width, bool move) const
    {
        int x = 0, y = 0, lineH = 0;
        for (QWidget* w : items) {
            const QSize s = w->sizeHint().boundedTo(QSize(qMax(1, width), 1000));
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += lineH + kChipGapY;
                lineH = 0;
            }
            if (move)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + kChipGapX;
            lineH = qMax(lineH, s.height());
        }
        return y + lineH;
    }
};

ArticleCategorySetDialog::ArticleCategorySetDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("设置文章分类"), parent)
{
    setObjectName(QStringLiteral("articleCategorySetDialog"));
    styleDialogSheet(this);
    QPointer<ArticleCategorySetDialog> self(this);

    auto* body = new QWidget;
    body->setFixedSize(520, 220);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(15);

    auto* modes = new QWidget;
    auto* ml = new QHBoxLayout(modes);
    ml->setContentsMargins(4, 4, 4, 4);
    ml->setSpacing(4);
    reset_ = buildChoiceButton(QStringLiteral("重置分类"), true, [self] {
        if (self) {
            self->form_["reset"] = true;
            self->render();
        }
    });
    reset_->setObjectName(QStringLiteral("resetButton"));
    add_ = buildChoiceButton(QStringLiteral("在原分类上增加"), false, [self] {
        if (self) {
            self->form_["reset"] = false;
            self->render();
        }
    });
    add_->setObjectName(QStringLiteral("addButton"));
    ml->addWidget(reset_);
    ml->addWidget(add_);
    auto* modeHolder = new QWidget;
    auto* mh = new QHBoxLayout(modeHolder);
    mh->setContentsMargins(0, 0, 0, 0);
    mh->addWidget(new FramedBox(modes));
    mh->addStretch(1);
    col->addWidget(row(QStringLiteral("选项"), modeHolder));

    chips_ = new CategoryChipFlow;
    chips_->setObjectName(QStringLiteral("categoryChips"));
    TextView* linkText = buildPlainText(QStringLiteral("选择分类"), {.color = st::indigo, .maxLines = 1});
    choose_ = buildIconLabelButton(icons::label(icon::add, 18, st::indigo), [self] {
        if (self)
            launch(self->addCategory());
    }, linkText, {.tooltip = QStringLiteral("增加文章分类")});
    choose_->setObjectName(QStringLiteral("chooseCategory"));
    choose_->setFixedSize(77, 28);
    choose_->setParent(chips_);
    col->addWidget(row(QStringLiteral("分类"), chips_));
    col->addStretch(1);

    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self && !self->isFinished())
            self->finish(self->form_);
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    addButtonRow(col, {cancel, submit_});
    contentLayout()->addWidget(body);
    render();
}

QList<QWidget*> ArticleCategorySetDialog::chips() const
{
    QList<QWidget*> out = chips_->items;
    out.removeAll(choose_);
    return out;
}

QCoro::Task<> ArticleCategorySetDialog::addCategory()
{
    QPointer<ArticleCategorySetDialog> self(this);
    std::optional<Json> picked = co_await showCategoryTreePicker(this);
    if (!self || !picked || !picked->is_object())
        co_return;
    const std::string key = textOf(*picked, "uni_key");
    for (const Json& k : form_["cate_keys"])
        if (json::toText(k).value_or("") == key) {
            showErrorToast(QStringLiteral("当前分类已存在"));
            co_return;
        }
    form_["cate_keys"].push_back(key);
    form_["cate_list"].push_back(*picked);
    render();
}

void ArticleCategorySetDialog::removeCategory(const QString& key)
{
    Json keys = Json::array(), list = Json::array();
    for (const Json& c : form_["cate_list"])
        if (qtextOf(c, "uni_key") != key)
            list.push_back(c);
    for (const Json& k : form_["cate_keys"])
        if (json::q(json::toText(k).value_or("")) != key)
            keys.push_back(k);
    form_["cate_keys"] = keys;
    form_["cate_list"] = list;
    render();
}

void ArticleCategorySetDialog::render()
{
    setChosenLook(reset_, boolOf(form_, "reset"));
    setChosenLook(add_, !boolOf(form_, "reset"));
    for (QWidget* w : chips()) {
        w->hide();
        w->deleteLater();
    }
    QList<QWidget*> items;
    QPointer<ArticleCategorySetDialog> self(this);
    for (const Json& c : form_["cate_list"]) {
        const QString key = qtextOf(c, "uni_key");
        auto* chip = new QWidget(chips_);
        chip->setObjectName(QStringLiteral("categoryChip"));
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(2);
        TextView* text = buildWrapAnywhereText(chipLabel(c), {.color = st::black87});
        text->setObjectName(QStringLiteral("chipLabel"));
        cl->addWidget(text);
        IconButton* remove = buildIconButton(icon::close, [self, key] {
            if (self)
                self->removeCategory(key);
        }, {.iconSize = 14, .tooltip = QStringLiteral("删除"), .color = st::indigo});
        remove->setProperty("role", QStringLiteral("removeCategory"));
        cl->addWidget(remove);
        chip->show();
        items << chip;
    }
    items << choose_;
    chips_->items = items;
    chips_->relayout();
}

QCoro::Task<std::optional<Json>> showArticleCategorySetDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new ArticleCategorySetDialog, owner);
}
