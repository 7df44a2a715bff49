/*
 * Puts together two header controls from the shared parts: a text field with a search icon laid
 * over its right end, and an icon-and-label button. The search box comes back without a parent,
 * for the caller to place, together with its field. Typing and icon taps go through wrappers that
 * test the owner first.
 */
#include "ui/SearchField.h"

#include "ui/FormTextField.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QPointer>

namespace {

constexpr int kSearchFieldIconSize = 20;
constexpr int kBarIconSize = 18;
// The field's right padding leaves the icon its room.
const QMargins kSearchFieldFieldPadding{10, 8, 34, 8};

} // namespace

HeaderSearch buildHeaderSearch(HeaderSearchOptions options)
{
    HeaderSearch out;
    out.box = new QWidget;
    QHBoxLayout* row = lay::row(out.box);
    FormTextFieldOptions fo;
    fo.hint = options.hint;
    fo.keepOwnText = true;
    fo.padding = kSearchFieldFieldPadding;
    fo.width = options.width;
    // The guarded pointer turns null when the owner is destroyed, which silences both callbacks. A
    // null owner silences them from the start.
    QPointer<QObject> owner(options.owner);
    fo.onChange = [owner, change = std::move(options.onChange)](const QString& t) {
        if (owner && change)
            change(t);
    };
    out.field = new FormTextField(fo);
    out.field->setObjectName(options.objectName);
    // The icon sits over the field's right end, one cell of a grid holding both.
    QGridLayout* cell = lay::grid();
    cell->addWidget(out.field, 0, 0);
    row->addLayout(cell);
    // The button is drawn at 20 + 1 = 21 px, inside the 34 px of right padding. Being added after
    // the field, it stacks above it and takes the clicks there.
    IconButton* go = buildIconButton(icon::search, [owner, search = std::move(options.onSearch)] {
        if (owner && search)
            search();
    }, {.iconSize = kSearchFieldIconSize});
    go->setProperty("role", QStringLiteral("search"));
    cell->addWidget(go, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addSpacing(st::gapItem);
    return out;
}

QWidget* buildBarButton(std::uint32_t icon, const QString& label, const QString& role, const QString& tooltip,
                        std::function<void()> action)
{
    QWidget* b = buildIconLabelButton(icons::label(icon, kBarIconSize, st::black87), std::move(action),
                                      buildPlainText(label, {.color = st::black87, .maxLines = 1}),
                                      {.padding = st::buttonPadding, .tooltip = tooltip, .gap = st::gapIcon});
    b->setProperty("role", role);
    return b;
}
