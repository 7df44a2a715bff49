#include "ui/ListPickerDialog.h"

#include "ui/Style.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedText.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString listPickerIdText(const Json& rec)
{
    const Json* id = json::find(rec, "id");
    return id ? json::q(json::toText(*id).value_or(std::string())) : QString();
}
// Called outside the coroutine body: GCC 12 may destroy temporaries of a co_await expression twice, so the
// argument copy is made here.
QCoro::Task<bool> startDelete(const std::function<QCoro::Task<bool>(QString)>& action, const QString& key)
{
    return action(key);
}
} // namespace

ListPickerDialog::ListPickerDialog(const QString& title, QWidget* emptyView, const Json& items,
                                   const ListPickerOptions& options, QWidget* parent)
    : SimpleDialog(title, parent)
    , items_(items.is_array() ? items : Json::array())
    , options_(options)
{
    setObjectName(QStringLiteral("listPickerDialog"));
    styleDialogSheet(this);
    const bool any = !items_.empty();
    if (any && options.onDelete) {
        hint_ = buildWrapAnywhereText(QStringLiteral("单击选中、双击删除"));
        hint_->setObjectName(QStringLiteral("pickerHint"));
        contentLayout()->addWidget(hint_);
        contentLayout()->addSpacing(st::gap);
    }
    auto* box = new QWidget(this);
    box->setFixedSize(options.width.value_or(320), options.height.value_or(260));
    QVBoxLayout* bl = lay::column(box); // the list or the empty view
    if (any) {
        tree_ = new QTreeWidget(box);
        tree_->setObjectName(QStringLiteral("pickerTree"));
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated(false);
        tree_->setIndentation(0);
        tree_->setIconSize(QSize(18, 18));
        tree_->setProperty("role", QStringLiteral("picker"));
        // Every row as tall as the sheet's row: a name drawn in a fallback font must not make its row taller.
        tree_->setUniformRowHeights(true);
        const QIcon nodeIcon = icons::qicon(icon::remove, 18, st::greyDark);
        for (const Json& rec : items_) {
            const QString key = listPickerIdText(rec);
            if (key == QStringLiteral("0"))
                continue;
            auto* node = new QTreeWidgetItem(tree_);
            node->setData(0, Qt::UserRole, key);
            node->setText(0, options.label                ? options.label(rec)
                             : json::has(rec, "name") ? qtextOf(rec, "name")
                                                      : qtextOf(rec, "title"));
            node->setIcon(0, nodeIcon);
        }
        if (options.selectedValue) {
            for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
                QTreeWidgetItem* node = tree_->topLevelItem(i);
                if (node->data(0, Qt::UserRole).toString() == *options.selectedValue) {
                    tree_->setCurrentItem(node);
                    node->setSelected(true);
                    break;
                }
            }
        }
        bl->addWidget(tree_);
        tapTimer_.setSingleShot(true);
        connect(&tapTimer_, &QTimer::timeout, this, [this] { tapped(pendingKey_); });
        connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
            // Wait for a possible second tap before picking.
            pendingKey_ = node->data(0, Qt::UserRole).toString();
            tapTimer_.start(QApplication::doubleClickInterval());
        });
        connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
            tapTimer_.stop();
            if (options_.onDelete)
                launch(doubleTapped(node->data(0, Qt::UserRole).toString()));
        });
    } else {
        emptyView_ = emptyView;
        if (emptyView)
            bl->addWidget(emptyView);
    }
    if (emptyView && emptyView != emptyView_)
        emptyView->deleteLater();
    contentLayout()->addWidget(box);
}

QStringList ListPickerDialog::nodeKeys() const
{
    QStringList keys;
    if (tree_)
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            keys << tree_->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return keys;
}

QString ListPickerDialog::selectedKey() const
{
    if (!tree_ || !tree_->currentItem() || !tree_->currentItem()->isSelected())
        return {};
    return tree_->currentItem()->data(0, Qt::UserRole).toString();
}

void ListPickerDialog::tapped(const QString& key)
{
    if (isFinished() || deleting_)
        return;
    for (const Json& rec : items_) {
        if (listPickerIdText(rec) == key) {
            finish(rec);
            return;
        }
    }
}

QCoro::Task<> ListPickerDialog::doubleTapped(QString key)
{
    if (deleting_ || isFinished())
        co_return;
    deleting_ = true;
    QPointer<ListPickerDialog> self(this);
    // A copy lives in this frame, so the caller's action survives the dialog closing meanwhile.
    const auto onDelete = options_.onDelete;
    const bool deleted = co_await startDelete(onDelete, key);
    if (!self)
        co_return;
    deleting_ = false;
    if (!deleted || !tree_)
        co_return;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (tree_->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
            delete tree_->takeTopLevelItem(i);
            break;
        }
    }
}

QCoro::Task<std::optional<Json>> showListPickerDialog(QWidget* owner, const QString& title, QWidget* emptyView,
                                                      const Json& items, ListPickerOptions options)
{
    co_return co_await dialogs::showSheet(new ListPickerDialog(title, emptyView, items, options), owner);
}
