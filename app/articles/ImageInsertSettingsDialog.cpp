/*
 * Edits one settings object that says where an article's pictures come from and where they go. Its
 * album_ids list has two meanings: positive numbers are local albums, while a single negative
 * number is the chosen image account with its sign turned. The constructor fills the form from the
 * stored settings, then load fetches accounts and albums and drops stored ids that no longer
 * exist. User input changes state_, and render copies it back to the widgets. Two flags beside the
 * settings hold the placement ticks, and submit turns an unticked interval into 0 before it stores
 * and returns the object.
 */
#include "articles/ImageInsertSettingsDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AiAccounts.h"
#include "articles/TileGrid.h"
#include "core/AiFileRpc.h"
#include "core/AppGlobals.h"
#include "core/LibraryRpc.h"
#include "core/Preferences.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormNumberField.h"
#include "ui/Guard.h"
#include "ui/ImageCache.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr QSize kImageInsertSettingsBodySize{520, 470};
constexpr int kImageInsertSettingsRowGap = 12;              // between the form's rows
constexpr int kSourceWidth = 270;        // the 模型 dropdown
constexpr int kEveryWidth = 85;          // the characters-per-picture field
constexpr int kCheckSize = 18;
constexpr QMargins kNameBandPadding{6, 2, 6, 2};
constexpr QPoint kTickCorner{4, 4};      // the tick box from the tile's top left corner
constexpr int kAlbumAreaHeight = 270;
constexpr int kAlbumAreaMinHeight = 110; // a window too low for the whole dialog keeps a row of albums
constexpr int kAlbumStretch = 10;        // the albums take the room first, up to their full height
constexpr int kImageInsertSettingsTileMaxWidth = 200;
constexpr double kImageInsertSettingsTileRatio = 1.5;
constexpr double kThumbRatio = 1.6;
const QColor kThumbEmpty{0xEE, 0xEE, 0xEE};
const char* const kSettingsKey = "article_insert_img";
const char* const kSourceKey = "image_select_gpt";

// Id 0 marks the local library among the sources; accounts have ids above 0.
Json localSource()
{
    return Json{{"id", 0}, {"name", "使用本地图库"}, {"title", "使用本地图库"}};
}

// Used both when nothing is stored and as the base that normalised overwrites field by field. An
// empty align means the default position.
Json defaults()
{
    return Json{{"album_ids", Json::array()}, {"every", 100}, {"replace", true}, {"align", ""}};
}

Json accountArgs() { return Json{{"type", "image"}}; }

// One album: the thumbnail, the name over its lower edge, the tick box in the top left corner.
class AlbumTile : public TickTile {
public:
    // Builds the tile with a grey picture area first, and the picture is filled in when the fetch
    // delivers it. An album without a thumbnail path keeps the grey area.
    AlbumTile(const Json& album, Toggle onToggle)
        : TickTile(intOf(album, "id"), std::move(onToggle))
    {
        setObjectName(QStringLiteral("albumTile"));
        QVBoxLayout* col = lay::column(this, st::gapHair);
        thumb_ = new QLabel;
        thumb_->setObjectName(QStringLiteral("albumThumb"));
        thumb_->setAlignment(Qt::AlignCenter);
        thumb_->setAutoFillBackground(true);
        QPalette pal = thumb_->palette();
        pal.setColor(QPalette::Window, kThumbEmpty);
        thumb_->setPalette(pal);
        // The picture, the band and the name let mouse events through, so a click on them reaches
        // the tile beneath.
        thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(thumb_);
        col->addStretch(1);
        // The name lies on a light band along the picture's lower edge: below it there is no room for a line.
        auto* over = new QVBoxLayout(thumb_);
        over->setContentsMargins(QMargins());
        over->addStretch(1);
        auto* band = new QWidget;
        band->setObjectName(QStringLiteral("albumNameBand"));
        band->setAttribute(Qt::WA_StyledBackground);
        band->setAttribute(Qt::WA_TransparentForMouseEvents);
        band->setProperty("role", QStringLiteral("pictureNameBand"));
        auto* bl = new QHBoxLayout(band);
        bl->setContentsMargins(kNameBandPadding);
        TextView* name = buildBoldText(qtextOf(album, "name"), {.maxLines = 1});
        name->setObjectName(QStringLiteral("albumName"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        bl->addWidget(name);
        over->addWidget(band);
        // The box is placed by hand, outside the layout, so it can overlap the picture. It has to
        // be raised because the picture label is its sibling and would otherwise cover it.
        box()->move(kTickCorner);
        box()->raise();
        const QString path = qtextOf(album, "thumbnail");
        if (!path.isEmpty()) {
            // The tile can be destroyed before the picture arrives, for instance when the dialog
            // is closed during the fetch.
            QPointer<AlbumTile> self(this);
            ImageCache::instance().fetch(AppGlobals::backendBaseUrl + path, thumb_, [self](const QPixmap& p) {
                if (!self)
                    return;
                // The full picture is kept, so each later resize scales from the original and not
                // from an already reduced copy.
                self->picture_ = p;
                self->showPicture();
            });
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The height follows the width: a tile 200 wide gets a picture area 125 high.
        thumb_->setFixedHeight(int(width() / kThumbRatio));
        showPicture();
        box()->raise();
    }

private:
    // Scaled to the tile's own picture area, not the label's size of the moment: a picture already in the cache
    // arrives before the tile is laid out.
    void showPicture()
    {
        // With a width of 200 the area is 200 by 125. A picture of 400 by 200 is scaled until it
        // covers the area, giving 250 by 125, and then loses 25 pixels on the left and on the
        // right.
        const QSize area(width(), int(width() / kThumbRatio));
        if (picture_.isNull() || area.isEmpty())
            return;
        const QPixmap scaled = picture_.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Cut to the area, centred: a wider picture must not widen the label and with it the tile.
        thumb_->setPixmap(scaled.copy(QRect(QPoint((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2), area)));
    }

    QLabel* thumb_ = nullptr;
    QPixmap picture_;
};

QWidget* row(const QString& label, QWidget* field)
{
    return formRow(label, field, st::formLabelWidth, 2);
}

// The caller can take the label through labelOut to change its text later, as the interval option
// does. The box starts unticked; render sets the real value.
FormCheckbox* checkbox(const QString& text, std::function<void(bool)> onChange, TextView** labelOut = nullptr)
{
    TextView* label = buildPlainText(text, {.color = st::black87, .maxLines = 1});
    if (labelOut)
        *labelOut = label;
    return new FormCheckbox({.value = false, .size = kCheckSize, .label = label, .onChange = std::move(onChange)});
}

} // namespace

// Turns whatever was stored into a complete settings object, so the rest of the dialog can rely on
// all four keys and their types. Anything that is not an object gives the defaults.
Json ImageInsertSettingsDialog::normalised(const Json& stored)
{
    Json s = defaults();
    if (!stored.is_object())
        return s;
    // Entries that are not numbers and zeros are dropped. Negative numbers stay, because they are
    // account markers: a stored [3, 0, -7] becomes [3, -7].
    Json ids = Json::array();
    for (const Json& v : listOf(stored, "album_ids"))
        if (auto id = json::toInt(v); id && *id != 0)
            ids.push_back(*id);
    s["album_ids"] = ids;
    // A missing value keeps 100, but a stored 0 must survive, since it means that the interval was
    // switched off. A negative number such as -5 becomes 0.
    if (json::has(stored, "every"))
        s["every"] = std::max<std::int64_t>(0, intOf(stored, "every", 100));
    if (json::has(stored, "replace"))
        s["replace"] = boolOf(stored, "replace", true);
    const std::string align = textOf(stored, "align");
    // An unknown word falls back to the default position; otherwise no alignment box would be
    // ticked.
    s["align"] = align == "left" || align == "center" || align == "right" ? align : std::string();
    return s;
}

ImageInsertSettingsDialog::ImageInsertSettingsDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("图库配图"), parent)
{
    setObjectName(QStringLiteral("imageInsertSettingsDialog"));
    styleDialogSheet(this);
    // The settings come first: both flags and the initial text of the number field are derived
    // from them.
    state_.settings = normalised(aiaccounts::storedMap(kSettingsKey, defaults()));
    // The interval tick is not stored on its own. A stored 0 opens with the box unticked, a stored
    // 150 with it ticked.
    state_.byInterval = intOf(state_.settings, "every") > 0;
    state_.byHeading = boolOf(state_.settings, "replace");
    // The local library is the first source and is there before any reply, so the dialog can be
    // used even if the account search fails.
    state_.sources.push_back(localSource());
    state_.chosen = localSource();

    form_ = new Form(this);
    QPointer<ImageInsertSettingsDialog> self(this);
    auto* body = new QWidget;
    body->setFixedSize(kImageInsertSettingsBodySize);
    QVBoxLayout* col = lay::column(body, kImageInsertSettingsRowGap);

    FormDropdownOptions so;
    so.hint = QStringLiteral("使用本地图库");
    so.value = QStringLiteral("0");
    so.items = state_.sources;
    so.width = kSourceWidth;
    so.onChange = [self](const QString& v) {
        if (self)
            launch(self->chooseSource(v));
    };
    source_ = new FormDropdown(so);
    source_->setObjectName(QStringLiteral("sourceDropdown"));
    // The holder's trailing stretch keeps the dropdown at its own width on the left of the row.
    auto* sourceHolder = new QWidget;
    auto* sh = new QHBoxLayout(sourceHolder);
    sh->setContentsMargins(QMargins());
    sh->addWidget(source_);
    sh->addStretch(1);
    col->addWidget(row(QStringLiteral("模型"), sourceHolder));

    albumArea_ = new QWidget;
    auto* areaLay = new QVBoxLayout(albumArea_);
    areaLay->setContentsMargins(QMargins());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("albumScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Full height while the window has room; in a low window the albums scroll so that 插入 stays in view.
    scroll->setMinimumHeight(kAlbumAreaMinHeight);
    scroll->setMaximumHeight(kAlbumAreaHeight);
    // Expanding works together with the row's stretch: the area grows ahead of the empty space at
    // the bottom until it reaches its maximum height.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tiles_ = new TileGrid(kImageInsertSettingsTileMaxWidth, kImageInsertSettingsTileRatio, st::gap);
    scroll->setWidget(tiles_);
    areaLay->addWidget(scroll);
    noAlbums_ = buildPlainText(QStringLiteral("暂无图片，请进入图库创建相册。"), {.color = st::black45});
    noAlbums_->setObjectName(QStringLiteral("noAlbums"));
    areaLay->addWidget(noAlbums_);
    col->addWidget(row(QStringLiteral("本地\n图库"), albumArea_), kAlbumStretch);

    auto* alignRow = new QWidget;
    QHBoxLayout* al = lay::row(alignRow, st::gapWide);
    const std::pair<const char*, const char*> aligns[] = {{"默认", ""}, {"左对齐", "left"}, {"居中", "center"}, {"右对齐", "right"}};
    // The boxes behave as one choice. Each carries its value in the align property, which render
    // compares with the setting to tick the matching one.
    for (const auto& [text, value] : aligns) {
        const QString v = QString::fromLatin1(value);
        FormCheckbox* b = checkbox(QString::fromUtf8(text), [self, v](bool on) {
            if (self)
                self->setAlign(v, on);
        });
        b->setProperty("align", v);
        alignBoxes_ << b;
        al->addWidget(b);
    }
    al->addStretch(1);
    col->addWidget(row(QStringLiteral("图片位置"), alignRow));

    auto* placeRow = new QWidget;
    QHBoxLayout* pl = lay::row(placeRow, st::gapItem);
    heading_ = checkbox(QStringLiteral("优先按h2段落"), [self](bool on) {
        if (!self)
            return;
        // The flag and the stored value change together, because submit reads the flag while the
        // caller and the next opening read the setting.
        self->state_.byHeading = on;
        self->state_.settings["replace"] = on;
        self->render();
    });
    heading_->setObjectName(QStringLiteral("headingBox"));
    heading_->setToolTip(QStringLiteral("依据h2标题分段每个段落插入1张图"));
    pl->addWidget(heading_);
    interval_ = checkbox(QStringLiteral("每 "), [self](bool on) {
        if (!self)
            return;
        self->state_.byInterval = on;
        // A ticked interval needs a usable number. After an opening with a stored 0, ticking the
        // box puts 100 into the field; a number above 0 is left alone.
        if (intOf(self->state_.settings, "every") == 0)
            self->state_.settings["every"] = 100;
        self->render();
    }, &intervalLabel_);
    interval_->setObjectName(QStringLiteral("intervalBox"));
    pl->addWidget(interval_);
    FormNumberFieldOptions eo;
    eo.hint = QStringLiteral("100");
    eo.initialText = QString::number(intOf(state_.settings, "every"));
    eo.minimum = 0;
    eo.width = kEveryWidth;
    // The validator also stores the number, so the settings agree with the field once the form has
    // been validated. Fractions are cut off: 99.9 becomes 99. Input that is no number counts as 0
    // and passes here; submit refuses that 0 if the interval is ticked.
    eo.validator = [self](const Json& n) -> std::optional<QString> {
        const double v = json::toReal(n).value_or(0);
        if (v < 0)
            return QStringLiteral("不能小于0");
        if (self)
            self->state_.settings["every"] = std::int64_t(v);
        return std::nullopt;
    };
    // A negative entry is not taken over, so the settings keep the last acceptable number until
    // the validator reports the error.
    eo.onChange = [self](const Json& n) {
        const double v = json::toReal(n).value_or(0);
        if (self && v >= 0)
            self->state_.settings["every"] = std::int64_t(v);
    };
    every_ = form_->add(new FormNumberField(eo));
    every_->setObjectName(QStringLiteral("everyField"));
    pl->addWidget(every_);
    pl->addWidget(buildPlainText(QStringLiteral(" 个字符插入1张图"), {.color = st::black87, .maxLines = 1}), 0,
                  Qt::AlignVCenter);
    pl->addStretch(1);
    col->addWidget(row(QStringLiteral("配图选项"), placeRow));
    col->addStretch(1);

    submit_ = buildSubmitButton(QStringLiteral("插入"), [self] {
        if (self)
            self->submit();
    });
    addButtonRow(col, {submit_});
    contentLayout()->addWidget(body);
    // Shows the stored settings at once; load renders again when the lists are there.
    render();
    launch(load());
}

QList<QWidget*> ImageInsertSettingsDialog::albumTiles() const
{
    return tiles_->tiles();
}

// Takes the setting's value, with an empty string for the default position. Any value without a
// box gives null.
FormCheckbox* ImageInsertSettingsDialog::alignBox(const QString& align) const
{
    for (FormCheckbox* b : alignBoxes_)
        if (b->property("align").toString() == align)
            return b;
    return nullptr;
}

// Fetches accounts and albums, reconciles the stored choice with both replies, and only then
// builds the tiles. Either request may fail without discarding the result of the other.
QCoro::Task<> ImageInsertSettingsDialog::load()
{
    QPointer<ImageInsertSettingsDialog> self(this);
    showLoadingOverlay();
    const Json a1 = accountArgs();
    // Both requests are started before the first is awaited, so they run side by side and the wait
    // is that of the slower one.
    auto accountsTask = rpcApiAccountSearch(a1);
    auto albumsTask = rpcImageAlbumSearch();
    Json accounts = co_await accountsTask;
    Json albums = co_await albumsTask;
    if (!self) {
        // The overlay was opened by this coroutine and has to be closed even when the dialog no
        // longer exists.
        closeLoadingOverlay();
        co_return;
    }
    bool failed = false;
    if (isOk(albums)) {
        for (const Json& a : listOf(albums, "album_list"))
            if (a.is_object())
                state_.albums.push_back(a);
    } else {
        showErrorToast(aiaccounts::failureText(albums));
        failed = true;
    }
    if (!isOk(accounts)) {
        // One message is enough when both requests fail; the album error has already been shown.
        if (!failed)
            showErrorToast(aiaccounts::failureText(accounts));
        failed = true;
    } else {
        // Has to run before the albums are checked below, because it decides whether the list
        // holds albums or an account marker.
        applyAccounts(accounts);
    }
    // Albums chosen last time that are gone are not sent again.
    if (isOk(albums) && intOf(state_.chosen, "id") == 0) {
        // Stored [3, 8] with albums 3 and 5 on the server leaves [3]. This is done only after a
        // successful album reply, since an empty list from a failed one would wipe the whole
        // choice. The test for ids above 0 also removes a marker left over when the account search
        // failed.
        Json kept = Json::array();
        for (const Json& v : state_.settings["album_ids"]) {
            const std::int64_t id = json::toInt(v).value_or(0);
            for (const Json& a : state_.albums)
                if (id > 0 && intOf(a, "id") == id) {
                    kept.push_back(id);
                    // Stops at the first match, so an album listed twice in the reply does not put
                    // its id in twice.
                    break;
                }
        }
        state_.settings["album_ids"] = kept;
    }
    QList<QWidget*> tiles;
    for (const Json& a : state_.albums) {
        const std::int64_t id = intOf(a, "id");
        // The tile reports the click and nothing more; toggleAlbum changes the settings, and
        // render then sets the ticks.
        tiles << new AlbumTile(a, [self, id](std::optional<bool> on) {
            if (self)
                self->toggleAlbum(id, on);
        });
    }
    tiles_->setTiles(tiles);
    source_->setItems(state_.sources);
    if (!failed)
        closeLoadingOverlay();
    render();
}

// Adds the accounts to the sources and settles which source is active. The remembered source
// decides, not the stored album_ids, which are rewritten to agree with it.
void ImageInsertSettingsDialog::applyAccounts(const Json& reply)
{
    const Json remembered = aiaccounts::storedMap(kSourceKey, localSource());
    const std::int64_t wanted = intOf(remembered, "id");
    aichoice::AccountOptions accounts = aichoice::accountOptions(reply, wanted);
    for (Json& source : accounts.options)
        state_.sources.push_back(std::move(source));
    // A null choice means that the reply offered no account to preselect.
    const bool found = !accounts.chosen.is_null();
    if (found)
        state_.chosen = accounts.chosen;
    if (wanted > 0 && !found) {
        // The remembered account is gone or unusable: the local library, nothing chosen.
        state_.chosen = localSource();
        state_.settings["album_ids"] = Json::array();
        return;
    }
    if (found) {
        // A remembered account 7 gives [-7], replacing any album ids that were stored.
        state_.settings["album_ids"] = Json::array({-wanted});
        return;
    }
    // The local library keeps its albums; an account marker without its account is dropped.
    Json ids = Json::array();
    // Stored [4, -9] with the local library as source becomes [4].
    for (const Json& v : state_.settings["album_ids"])
        if (json::toInt(v).value_or(0) > 0)
            ids.push_back(v);
    state_.settings["album_ids"] = ids;
}

// Switches to another source. An unusable account first goes through the repair dialog, and the
// switch happens only if that ends with a saved record. On every other outcome the final render
// returns the dropdown to the current source.
QCoro::Task<> ImageInsertSettingsDialog::chooseSource(QString value)
{
    QPointer<ImageInsertSettingsDialog> self(this);
    const std::int64_t id = value.toLongLong();
    qsizetype index = aiaccounts::indexOfId(state_.sources, id);
    if (index < 0) {
        render();
        co_return;
    }
    // A copy and not a reference, because the source list can change while the repair dialog is
    // open.
    Json source = state_.sources[size_t(index)];
    if (id > 0 && !aiaccounts::isUsable(source)) {
        const aiaccounts::Repair repair = co_await aiaccounts::repairAccount(this, source);
        if (!self)
            co_return;
        // The position is looked up again after the wait: the list may have grown or shrunk, and
        // the old index could point to a different account.
        index = aiaccounts::indexOfId(state_.sources, id);
        if (repair.outcome == aiaccounts::Repair::Deleted && index >= 0) {
            state_.sources.erase(state_.sources.begin() + index);
            // If the deleted account was the active source, its marker has to go too, or the
            // settings would still name it.
            if (intOf(state_.chosen, "id") == id) {
                state_.chosen = localSource();
                state_.settings["album_ids"] = Json::array();
            }
            source_->setItems(state_.sources);
        }
        if (repair.outcome != aiaccounts::Repair::Saved || index < 0) {
            // What was typed before closing is kept in the list entry, but the account does not
            // become the source.
            if (repair.outcome == aiaccounts::Repair::Closed && index >= 0)
                aiaccounts::keepEntered(state_.sources[size_t(index)], repair);
            render();
            co_return;
        }
        // The saved record replaces the old entry, so the dropdown shows its new name and a later
        // pick sees its new state.
        source = aiaccounts::withTitle(repair.record);
        state_.sources[size_t(index)] = source;
        source_->setItems(state_.sources);
    }
    state_.chosen = source;
    // Changing the source always starts from an empty list. Account 12 gives [-12]; the local
    // library begins with no album ticked.
    state_.settings["album_ids"] = Json::array();
    if (intOf(source, "id") > 0)
        state_.settings["album_ids"].push_back(-intOf(source, "id"));
    render();
}

// Without a value for ticked the album is flipped, otherwise it is set to that state. With [3, 5],
// flipping 5 gives [3] and flipping 8 gives [3, 5, 8].
void ImageInsertSettingsDialog::toggleAlbum(std::int64_t id, std::optional<bool> ticked)
{
    Json& ids = state_.settings["album_ids"];
    const bool present = holdsId(ids, id);
    const bool want = ticked.value_or(!present);
    // The new list is built separately because the loop still reads the old one through the
    // reference. The order of the remaining albums is kept.
    Json next = Json::array();
    for (const Json& v : ids) {
        const std::int64_t n = json::toInt(v).value_or(0);
        // An account marker never stands beside albums.
        if (n > 0 && (n != id || want))
            next.push_back(n);
    }
    if (want && !present) {
        next.push_back(id);
        // Ticking an album while an account is active moves the source back to the local library:
        // [-12] becomes [3] when album 3 is ticked.
        state_.chosen = localSource();
    }
    ids = next;
    render();
}

// Unticking the active box does not leave the row empty: the setting becomes an empty string, and
// render ticks the default box.
void ImageInsertSettingsDialog::setAlign(const QString& align, bool ticked)
{
    state_.settings["align"] = align.isEmpty() || !ticked ? std::string() : json::s(align);
    render();
}

// Copies the state to every widget and changes no setting itself. Handlers call it after each
// change, which also undoes a tick or a dropdown entry that the state did not accept.
void ImageInsertSettingsDialog::render()
{
    source_->setValue(QString::number(intOf(state_.chosen, "id")));
    const bool any = !state_.albums.empty();
    // The area is found by its object name, so this string has to match the one set in the
    // constructor.
    albumArea_->findChild<QScrollArea*>("albumScroll")->setVisible(any);
    noAlbums_->setVisible(!any);
    syncTicks(tiles_, state_.settings["album_ids"]);
    const QString align = qtextOf(state_.settings, "align");
    for (FormCheckbox* b : alignBoxes_)
        b->setValue(b->property("align").toString() == align);
    heading_->setValue(state_.byHeading);
    interval_->setValue(state_.byInterval);
    // With the heading option on, the interval is only the fallback for it, and the label says so.
    intervalLabel_->setText(boolOf(state_.settings, "replace") ? QStringLiteral("如果没有则每 ") : QStringLiteral("每 "));
    every_->syncFrom(QString::number(intOf(state_.settings, "every")));
}

// The checks run from the options to the number, and nothing is stored until all of them have
// passed. A refused submit leaves the dialog open with its input.
void ImageInsertSettingsDialog::submit()
{
    if (isFinished())
        return;
    if (!state_.byInterval && !state_.byHeading) {
        showInfoToast(QStringLiteral("请设置配图选项"));
        return;
    }
    // Validation comes before the check for 0 below, since the validator may still write a new
    // number into the settings.
    if (!form_->validate())
        return;
    // An interval of 0 characters places nothing: with the option ticked it must be at least 1.
    if (state_.byInterval && intOf(state_.settings, "every") < 1) {
        showInfoToast(QStringLiteral("请设置配图选项"));
        return;
    }
    // This 0 is how the switched-off interval reaches the caller and the next opening. A number
    // such as 150 is therefore lost when the box is unticked, and ticking it next time starts from
    // 100.
    if (!state_.byInterval)
        state_.settings["every"] = 0;
    // The source is stored apart from the settings, under its own key; applyAccounts reads it
    // first at the next opening.
    aiaccounts::rememberAccount(kSourceKey, state_.chosen);
    // Without a preferences object the settings are not stored, but the dialog still returns them.
    if (Preferences* p = AppGlobals::appPreferences)
        p->setJson(kSettingsKey, state_.settings);
    finish(state_.settings);
}

// The result is the settings object that submit passed to finish, including the negative marker in
// album_ids when an account is the source.
QCoro::Task<std::optional<Json>> showImageInsertSettingsDialog(QWidget* owner)
{
    co_return co_await dialogs::showSheet(new ImageInsertSettingsDialog, owner);
}
