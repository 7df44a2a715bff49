/*
 * Asks which code groups to use, how many characters apart to insert codes and how many an article
 * may get, and ends with the answers as one settings record. state_.settings is what all the
 * inputs share: tiles change "group_ids" through toggleGroup(), and the number fields write
 * "every" and "max" while typing and again on validation. The groups arrive after the dialog is
 * built: load() fills state_.groups, makes the tiles and calls render(), which brings the ticks in
 * line with the settings. submit() validates first and then hands the record over.
 */
#include "articles/CodeInsertSettingsDialog.h"

#include "articles/AccountChoice.h"
#include "articles/TileGrid.h"
#include "core/LibraryRpc.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormNumberField.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr QSize kCodeInsertSettingsBodySize{520, 400};
constexpr int kCodeInsertSettingsRowGap = 12;    // between the form's rows
constexpr int kGroupAreaHeight = 300;
constexpr int kCodeInsertSettingsTileMaxWidth = 200;
constexpr double kTileRatio = 2.0;
constexpr int kTileGap = 10;
constexpr int kOptionGap = 2;  // the number fields and the words around them
constexpr QMargins kTilePadding{8, 8, 8, 8};
// The number fields hold these many digits whole (an interval of up to 99999 characters, up to 999 codes an
// article), and with the words around them still fit the 520-wide body on one line.
constexpr int kEveryDigits = 5;
constexpr int kMaxDigits = 3;
constexpr int kNumberChrome = 16 + 8; // the step arrows inside the field, its border and the edit's own margin

// Measures a row of zeros at the body text size, whatever size the base font has, then adds the
// field's side padding and its chrome. Five digits therefore reserve the width of "00000" plus
// those extras.
int numberWidth(const QFont& base, int digits)
{
    QFont f = base;
    f.setPixelSize(st::textBody);
    return QFontMetrics(f).horizontalAdvance(QString(digits, QLatin1Char('0'))) + st::fieldPadding.left()
           + st::fieldPadding.right() + kNumberChrome;
}

// One code group: the tick box and its name (up to 4 lines) in a card.
class CodeInsertSettingsGroupTile : public TickTile {
public:
    CodeInsertSettingsGroupTile(const Json& group, Toggle onToggle)
        : TickTile(intOf(group, "id"), std::move(onToggle))
    {
        setObjectName(QStringLiteral("groupTile"));
        auto* inner = new QWidget;
        QHBoxLayout* line = lay::row(inner, st::gapRow);
        line->addWidget(box(), 0, Qt::AlignTop);
        TextView* name = buildPlainText(qtextOf(group, "name"), {.color = st::black87, .maxLines = 4});
        name->setObjectName(QStringLiteral("groupName"));
        // Mouse events pass through the name to the widget beneath it, so the label does not
        // swallow a tap meant for the tile.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name, 1);
        auto* card = new FramedBox(inner, {.padding = kTilePadding});
        lay::column(this)->addWidget(card);
    }
};

// Words between the number fields: never shortened, or the two numbers lose their meaning.
TextView* words(const QString& text)
{
    TextView* t = buildPlainText(text, {.color = st::black87, .maxLines = 1});
    t->setMinimumWidth(t->sizeHint().width());
    return t;
}

} // namespace

CodeInsertSettingsDialog::CodeInsertSettingsDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("插入代码"), parent)
{
    setObjectName(QStringLiteral("codeInsertSettingsDialog"));
    styleDialogSheet(this);
    form_ = new Form(this);
    QPointer<CodeInsertSettingsDialog> self(this);

    auto* body = new QWidget;
    body->setFixedSize(kCodeInsertSettingsBodySize);
    QVBoxLayout* col = lay::column(body, kCodeInsertSettingsRowGap);

    auto* groups = new QWidget;
    auto* gl = new QVBoxLayout(groups);
    lay::flush(gl);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("groupScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid is resized to the width of the view, so it has no need to scroll sideways. The
    // height cap below leaves room in the 400-high body for the options and the button.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kGroupAreaHeight);
    tiles_ = new TileGrid(kCodeInsertSettingsTileMaxWidth, kTileRatio, kTileGap);
    scroll->setWidget(tiles_);
    groupScroll_ = scroll;
    gl->addWidget(scroll);
    noGroups_ = buildPlainText(QStringLiteral("暂无代码，请进入代码库创建分组。"), {.color = st::black45});
    noGroups_->setObjectName(QStringLiteral("noGroups"));
    gl->addWidget(noGroups_);
    QWidget* groupRow = formRow(QStringLiteral("分组"), groups);
    // A few groups leave most of the area empty: the label stays by the first line of cards, not in its middle.
    if (auto* lay = qobject_cast<QBoxLayout*>(groupRow->layout()))
        lay->setAlignment(lay->itemAt(0)->widget(), Qt::AlignTop);
    col->addWidget(groupRow, 1);

    auto numberField = [self](const char* key, const QString& hint, int minimum, const QString& initial, int width) {
        FormNumberFieldOptions o;
        o.hint = hint;
        o.initialText = initial;
        o.minimum = minimum;
        o.width = width;
        const std::string k = key;
        // Below the lowest value is refused (the field lets a minus sign through while typing when the lowest is 0).
        o.validator = [self, k, minimum](const Json& n) -> std::optional<QString> {
            // A value that does not read as a number counts as the minimum and so passes: "every"
            // would be stored as 0 and "max" as 1.
            const double v = json::toReal(n).value_or(minimum);
            if (v < minimum)
                return QStringLiteral("不能小于") + QString::number(minimum);
            // Validation also stores the value. submit() relies on this: a field nobody edited
            // still puts its initial 100 or 1 into the settings. The cast drops any fraction, so
            // 2.9 is stored as 2.
            if (self)
                self->state_.settings[k] = std::int64_t(v);
            return std::nullopt;
        };
        // Keeps the settings current while typing, but skips a value below the minimum. Typing 0
        // into "max" leaves the last good number in place until validation refuses the field.
        o.onChange = [self, k, minimum](const Json& n) {
            const double v = json::toReal(n).value_or(minimum);
            if (self && v >= minimum)
                self->state_.settings[k] = std::int64_t(v);
        };
        return new FormNumberField(o);
    };
    // Both number fields are added to form_, since the validate() call in submit() is what checks
    // them and stores their values.
    every_ = form_->add(
        numberField("every", QStringLiteral("100"), 0, QStringLiteral("100"), numberWidth(font(), kEveryDigits)));
    every_->setObjectName(QStringLiteral("everyField"));
    max_ = form_->add(
        numberField("max", QStringLiteral("10"), 1, QStringLiteral("1"), numberWidth(font(), kMaxDigits)));
    max_->setObjectName(QStringLiteral("maxField"));
    auto* options = new QWidget;
    QHBoxLayout* ol = lay::row(options, kOptionGap);
    ol->addWidget(words(QStringLiteral("每 ")), 0, Qt::AlignVCenter);
    ol->addWidget(every_);
    ol->addWidget(words(QStringLiteral(" 个字符插入1条代码")), 0, Qt::AlignVCenter);
    ol->addWidget(words(QStringLiteral("，每篇文章最多插入")), 0, Qt::AlignVCenter);
    ol->addWidget(max_);
    ol->addWidget(words(QStringLiteral(" 条")), 0, Qt::AlignVCenter);
    // Takes up the spare width, so the words and fields stay together at the left and read as one
    // sentence.
    ol->addStretch(1);
    col->addWidget(formRow(QStringLiteral("选项"), options));

    submit_ = buildSubmitButton(QStringLiteral("插入"), [self] {
        if (self)
            self->submit();
    });
    addButtonRow(col, {submit_});
    contentLayout()->addWidget(body);
    // The first render shows the "no groups" text while the search runs. Loading starts last
    // because it goes on to use the tile grid and render(), which need all the widgets in place.
    render();
    launch(load());
}

QList<QWidget*> CodeInsertSettingsDialog::groupTiles() const
{
    return tiles_->tiles();
}

// Fetches the groups and builds one tile for each. It appends to state_.groups without clearing
// it, so it suits a single call per dialog; a second one would list the groups twice.
QCoro::Task<> CodeInsertSettingsDialog::load()
{
    QPointer<CodeInsertSettingsDialog> self(this);
    QCoro::Task<Json> searching = rpcCodeGroupSearch();
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching));
    const std::optional<Json> reply = co_await step;
    // The dialog may be gone once the search returns, so this test comes before any member is
    // used.
    if (!self)
        co_return;
    // A failed search leaves the dialog open without groups.
    if (reply)
        for (const Json& g : listOf(*reply, "group_list"))
            if (g.is_object())
                state_.groups.push_back(g);
    QList<QWidget*> tiles;
    for (const Json& g : state_.groups) {
        // The tile's callback outlives this loop, so it captures the id by value and finds the
        // dialog through the guard.
        const std::int64_t id = intOf(g, "id");
        tiles << new CodeInsertSettingsGroupTile(g, [self, id](std::optional<bool> on) {
            if (self)
                self->toggleGroup(id, on);
        });
    }
    tiles_->setTiles(tiles);
    render();
}

// A given value sets the tick, and no value flips it. With ids 3 and 5, a flip of 5 finds it
// present, wants it off and leaves only 3. When the wanted state is already there the list is not
// touched, so ticking twice never adds an id twice.
void CodeInsertSettingsDialog::toggleGroup(std::int64_t id, std::optional<bool> ticked)
{
    Json& ids = state_.settings["group_ids"];
    const bool present = holdsId(ids, id);
    const bool want = ticked.value_or(!present);
    if (want && !present) {
        ids.push_back(id);
    } else if (!want && present) {
        // The remaining ids go into a new array, which keeps their order and leaves [] rather than
        // null when the last one goes.
        Json next = Json::array();
        for (const Json& v : ids)
            if (json::toInt(v).value_or(0) != id)
                next.push_back(v);
        ids = next;
    }
    // Runs even when the list did not change, so the tiles are synced with the settings after
    // every toggle.
    render();
}

// Shows either the scroll area or the "no groups" text, never both, then syncs the ticks from
// "group_ids". In load() it has to come after setTiles(), or the new tiles would miss the sync.
void CodeInsertSettingsDialog::render()
{
    const bool any = !state_.groups.empty();
    groupScroll_->setVisible(any);
    noGroups_->setVisible(!any);
    syncTicks(tiles_, state_.settings["group_ids"]);
}

void CodeInsertSettingsDialog::submit()
{
    // The finished test comes first, so a second press neither validates again nor finishes twice.
    // A refused field keeps the dialog open.
    if (isFinished() || !form_->validate())
        return;
    finish(state_.settings);
}

QCoro::Task<std::optional<Json>> showCodeInsertSettingsDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new CodeInsertSettingsDialog, owner);
}
