#include "ui/FormDropdown.h"

#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/Style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A closed dropdown lets the wheel pass to what holds it: turning the wheel through a scrolling form would
// otherwise change every choice the pointer crosses. Its open list still scrolls as usual.
class WheelPassesBy : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        event->ignore(); // ignored and filtered: the event goes on to the parent widgets
        return true;
    }
};

} // namespace

FormDropdown::FormDropdown(const FormDropdownOptions& options, QWidget* parent)
    : FormField(parent)
    , options_(options)
{
    setObjectName(QStringLiteral("formDropdown"));
    QVBoxLayout* lay = lay::column(this);
    combo_ = new QComboBox(this);
    combo_->setPlaceholderText(options.hint);
    makeOutlined(combo_, st::fieldPadding, st::textBody);
    combo_->view()->setTextElideMode(Qt::ElideRight);
    // A styled delegate, so the open list takes the application sheet's rows (height, padding, highlight).
    combo_->setItemDelegate(new QStyledItemDelegate(combo_));
    combo_->installEventFilter(new WheelPassesBy(combo_));
    lay->addWidget(combo_);
    if (options.width)
        setFixedWidth(*options.width);
    setItems(options.items);
    // Nothing chosen: the hint stands in the hint colour, as a text field's does.
    const auto markEmpty = [this](int index) {
        const bool empty = index < 0;
        if (combo_->property("empty").toBool() != empty || !combo_->property("empty").isValid()) {
            combo_->setProperty("empty", empty);
            repolish(combo_);
        }
    };
    connect(combo_, &QComboBox::currentIndexChanged, this, markEmpty);
    markEmpty(combo_->currentIndex());
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (programmatic_)
            return;
        const QString id = combo_->itemData(index).toString();
        options_.value = id;
        if (options_.onChange)
            options_.onChange(id);
        // After a pick the dropdown checks on every change.
        validate(true);
    });
    watchFocus(combo_);
}

QString FormDropdown::value() const
{
    return combo_->currentIndex() < 0 ? QString() : combo_->currentData().toString();
}

void FormDropdown::setValue(const QString& value)
{
    options_.value = value;
    programmatic_ = true;
    combo_->setCurrentIndex(value.isEmpty() ? -1 : combo_->findData(value));
    programmatic_ = false;
}

void FormDropdown::setItems(const Json& items)
{
    programmatic_ = true;
    combo_->clear();
    if (items.is_array()) {
        for (const Json& rec : items) {
            const Json* id = json::find(rec, "id");
            const QString idText = id ? json::q(json::toText(*id).value_or(std::string())) : QString();
            if (json::has(rec, "title")) {
                combo_->addItem(qtextOf(rec, "title"), idText);
            } else if (json::has(rec, "name")) {
                QString name = qtextOf(rec, "name");
                if (options_.nameLines.value_or(1) <= 1)
                    name = name.section(QLatin1Char('\n'), 0, 0);
                combo_->addItem(name, idText);
            }
        }
    }
    programmatic_ = false;
    setValue(options_.value);
}

QStringList FormDropdown::labels() const
{
    QStringList out;
    for (int i = 0; i < combo_->count(); ++i)
        out << combo_->itemText(i);
    return out;
}

QStringList FormDropdown::ids() const
{
    QStringList out;
    for (int i = 0; i < combo_->count(); ++i)
        out << combo_->itemData(i).toString();
    return out;
}

std::optional<QString> FormDropdown::check()
{
    if (!options_.validator)
        return std::nullopt;
    return options_.validator(value());
}

void FormDropdown::showMessage(const QString& message) { showErrorToast(message); }

void FormDropdown::applyErrorLook(bool error)
{
    combo_->setProperty("error", error);
    repolish(combo_);
}
