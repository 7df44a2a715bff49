/*
 * Builds the page that edits one ad code: a form on the left and, beside it, the list of sites the
 * code is placed on. state_.record is the single source of truth: the inputs write into it, and
 * render() carries it back to the widgets. For the ad types an edit of the texts or links also
 * remakes the script from the record before rendering. Loading, uploading, saving and deleting are
 * coroutines that wait for a backend reply, and the page can be destroyed during such a wait,
 * hence the guarded pointers. state_.codeId below 1 means a code that is not stored yet; the first
 * save whose reply brings an id turns the page into an editor of that code.
 */
#include "libraries/AdCodeDetailPage.h"

#include "core/LibraryRpc.h"
#include "libraries/ImageDropDialog.h"
#include "libraries/PlacedSitesPane.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/ImageCache.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The empty zone's height has to hold what paintEvent() draws at fixed offsets: the icon from y 6
// to 26 and the hint from 28 to 48.
constexpr int kZoneHeight = 55;
constexpr int kImageWidth = 100;
constexpr int kImageHeight = 75;
constexpr int kCodeLines = 15;
constexpr int kHeaderIcon = 22;
constexpr int kTypeGap = 15;
const QMargins kInputsInsets{10, 10, 10, 10}; // around the form in its scroll area
const QMargins kAdCodeDetailBodyInsets{0, 0, 10, 0};      // the sites pane keeps off the window's right edge

// These texts are both the labels of the type boxes and the values kept in the record's "base",
// and render() and checkBeforeSave() match on parts of them. Changing one changes what is saved
// and which rows are shown.
const QString kLeft = QStringLiteral("左侧栏广告");
const QString kRight = QStringLiteral("右侧栏广告");
const QString kCouplet = QStringLiteral("对联广告");
const QString kCustom = QStringLiteral("自定义");
const QString kFile = QStringLiteral("替换文件");

// Each setup list has two entries: index 0 is the only or left ad, index 1 the right ad, which
// just the couplet type shows.
Json initialRecord()
{
    return Json{{"id", 0}, {"base", json::s(kLeft)},
                {"setup", Json{{"text", Json::array({"", ""})}, {"image", Json::array({"", ""})},
                               {"link", Json::array({"", ""})}, {"file", ""}}},
                {"script", ""}};
}

// Reads one entry of a setup list without changing the record. A list too short for i, or an entry
// that has no text form, gives an empty string; i itself must not be negative.
QString setupEntry(const Json& record, const char* key, int i)
{
    const Json list = listOf(mapOf(record, "setup"), key);
    if (i < int(list.size()))
        if (auto t = json::toText(list[i]))
            return json::q(*t);
    return {};
}

FormTextField* inputField(const QString& hint, int lines, std::function<void(const QString&)> change)
{
    FormTextFieldOptions fo;
    fo.hint = hint;
    fo.fontSize = st::textBody;
    fo.maxLines = lines;
    fo.padding = st::fieldPadding;
    fo.onChange = std::move(change);
    return new FormTextField(fo);
}

// The field is edited through either a one-line or a multi-line editor, so the hint goes to
// whichever of the two exists.
void setHint(FormTextField* f, const QString& hint)
{
    if (f->lineEdit())
        f->lineEdit()->setPlaceholderText(hint);
    else if (f->textEdit())
        f->textEdit()->setPlaceholderText(hint);
}

// The fixed label width lines up the contents of all rows, and the top alignment keeps the label
// at the first line of a tall content such as the code field.
QWidget* labelled(const QString& label, QWidget* content)
{
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(QMargins());
    TextView* l = buildPlainText(label, {.color = st::black87, .maxLines = 1});
    l->setFixedWidth(st::formLabelWidth);
    lay->addWidget(l, 0, Qt::AlignTop);
    lay->addWidget(content, 1);
    return row;
}

// Both halves stretch alike, so two visible widgets share the width equally. A layout gives hidden
// widgets no room: once render() hides b, a takes the whole row.
QWidget* pair(QWidget* a, QWidget* b, int gap)
{
    auto* w = new QWidget;
    QHBoxLayout* lay = lay::row(w, gap);
    lay->addWidget(a, 1);
    lay->addWidget(b, 1);
    return w;
}

// The arguments are taken by value because a coroutine keeps its own copies: they stay valid
// across the wait even when the caller's strings, or the page, are gone.
QCoro::Task<Json> loadSites(std::int64_t codeId, QString search, int page)
{
    Json args = Json{{"code_id", codeId}, {"keywords", json::s(search)}, {"page", page}};
    co_return co_await rpcCodeWebRelation(std::move(args));
}
QCoro::Task<Json> removeFromSite(std::int64_t codeId, std::int64_t siteId)
{
    Json args = Json{{"code_id", codeId}, {"web_id", siteId}};
    co_return co_await rpcCodeWebRemove(std::move(args));
}
} // namespace

AdImageZone::AdImageZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imageZone"));
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    setFixedHeight(kZoneHeight);
}

// Runs at every render, so the picture is looked up again only when the address differs from the
// last one. A change of hover or hint just repaints.
void AdImageZone::present(const QString& hint, const QString& address, bool hover)
{
    hint_ = hint;
    hover_ = hover;
    if (address != address_) {
        address_ = address;
        picture_ = QPixmap();
        // Only web addresses: a reply never makes the page read a local file.
        const QUrl url(address);
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            // A cached picture is set at once, which avoids a flash of the grey placeholder.
            if (auto cached = ImageCache::instance().cached(address)) {
                picture_ = *cached;
            } else {
                QPointer<AdImageZone> self(this);
                // The answer counts only if the zone still shows the address it was asked for. If
                // the address changes from A to B while A loads, A's late picture is dropped
                // instead of covering B.
                ImageCache::instance().fetch(address, this, [self, address](const QPixmap& pm) {
                    if (self && self->address_ == address) {
                        self->picture_ = pm;
                        self->update();
                    }
                });
            }
        }
    }
    // The height follows the address, not the picture: the zone is 75 high from the moment an
    // address is set, so the form does not jump when the picture arrives.
    setFixedHeight(address_.isEmpty() ? kZoneHeight : kImageHeight);
    update();
}

// Two faces: with an address, the picture stretched to 100 by 75 whatever its proportions, or a
// grey box while there is none; without one, the drop target with icon and hint.
void AdImageZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!address_.isEmpty()) {
        const QRect r(0, 0, kImageWidth, kImageHeight);
        if (!picture_.isNull())
            p.drawPixmap(r, picture_);
        else
            p.fillRect(r, QColor(0xF5, 0xF5, 0xF5));
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), st::radius, st::radius);
    p.fillPath(path, QColor(0xEE, 0xEE, 0xEE));
    const QColor c = hover_ ? st::indigo : st::grey;
    const QPixmap icon = icons::pixmap(icon::upload, 20, c);
    // Centres the 20 pixel icon: in a zone 300 wide it starts at x 140.
    p.drawPixmap(QPointF((width() - 20) / 2.0, 6), icon);
    p.setPen(c);
    QFont f = font();
    f.setPixelSize(st::textSmall);
    p.setFont(f);
    p.drawText(QRect(0, 28, width(), 20), Qt::AlignCenter, hint_);
}

// Only drags that carry local files light the zone up.
void AdImageZone::dragEnterEvent(QDragEnterEvent* e)
{
    if (ImageDropZone::localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    // The zone does not change hover_ itself. The page's callback stores the flag in its state and
    // renders, and present() brings it back.
    if (onHover)
        onHover(true);
}

void AdImageZone::dragMoveEvent(QDragMoveEvent* e)
{
    if (ImageDropZone::localFiles(e->mimeData()).isEmpty())
        return e->ignore();
    e->acceptProposedAction();
}

void AdImageZone::dragLeaveEvent(QDragLeaveEvent*)
{
    if (onHover)
        onHover(false);
}

void AdImageZone::dropEvent(QDropEvent* e)
{
    // A drop ends the drag without a leave event, so the highlight has to be switched off here,
    // also for a drop that is then ignored.
    if (onHover)
        onHover(false);
    const QStringList files = ImageDropZone::localFiles(e->mimeData());
    if (files.isEmpty())
        return e->ignore();
    e->acceptProposedAction();
    if (onDrop)
        onDrop(files);
}

// The order matters: the constructor breaks the boxes into lines by index, and typeBox() uses an
// index into this list as an index into boxes_.
const QStringList& AdCodeDetailPage::typeNames()
{
    static const QStringList names{kLeft, kRight, kCouplet, kCustom, kFile};
    return names;
}

AdCodeDetailPage::AdCodeDetailPage(std::int64_t codeId, QWidget* parent)
    : Page(parent)
{
    state_.codeId = codeId;
    state_.record = initialRecord();
    // The callbacks below capture this guarded pointer rather than the page, and test it before
    // use, since it becomes null once the page is destroyed.
    QPointer<AdCodeDetailPage> self(this);

    IconButton* del = buildIconButton(icon::deleteIcon, [self] {
        if (self)
            launch(self->confirmDeleteAdCode());
    }, {.iconSize = kHeaderIcon, .tooltip = QStringLiteral("删除"), .color = st::red});
    del->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_ = del;
    // The gap is a widget of its own so that render() can hide it together with the delete button;
    // plain layout spacing would remain.
    deleteGap_ = new QWidget;
    deleteGap_->setFixedWidth(st::gap);
    QPushButton* save = buildPrimaryButton(QStringLiteral("保存"), [self] {
        if (self)
            launch(self->saveAdCode());
    });
    save->setIcon(icons::qicon(icon::save, 16, st::white));
    save->setToolTip(QStringLiteral("保存代码"));
    save->setObjectName(QStringLiteral("saveButton"));

    auto* inputs = new QWidget;
    QVBoxLayout* col = lay::column(inputs, st::gap);
    col->setContentsMargins(kInputsInsets);
    // Types in two lines: the three ads, then the custom script and the file replacement.
    auto* types = new QWidget;
    auto* typeCol = new QVBoxLayout(types);
    typeCol->setContentsMargins(QMargins());
    QHBoxLayout* line = nullptr;
    for (int i = 0; i < typeNames().size(); ++i) {
        // Indexes 0 and 3 open a line, and 2 and 4 close one with a stretch that keeps the boxes
        // to the left. A type added to typeNames() needs these numbers adjusted.
        if (i == 0 || i == 3) {
            line = new QHBoxLayout;
            line->setSpacing(kTypeGap);
            typeCol->addLayout(line);
        }
        const QString name = typeNames()[i];
        FormCheckboxOptions co;
        co.label = buildBoldText(name, {.maxLines = 1});
        co.onChange = [self, name](bool v) {
            if (self)
                self->chooseType(name, v);
        };
        auto* box = new FormCheckbox(co);
        box->setObjectName(QStringLiteral("typeBox"));
        // render() reads this property back to decide whether the box is shown and ticked.
        box->setProperty("type", name);
        boxes_ << box;
        line->addWidget(box);
        if (i == 2 || i == 4)
            line->addStretch(1);
    }
    col->addWidget(labelled(QStringLiteral("类型"), types));

    adRows_ = new QWidget;
    QVBoxLayout* adCol = lay::column(adRows_, st::gap);
    for (int k = 0; k < 2; ++k) {
        zones_[k] = new AdImageZone;
        zones_[k]->onHover = [self, k](bool h) {
            if (self) {
                self->state_.hover[k] = h;
                self->render();
            }
        };
        zones_[k]->onDrop = [self, k](QStringList files) {
            if (self)
                launch(self->uploadAdImage(k, std::move(files)));
        };
        text_[k] = inputField(QString(), 1, [self, k](const QString& t) {
            if (self)
                self->editInput("text", k, t);
        });
        text_[k]->setObjectName(QStringLiteral("textField%1").arg(k));
        link_[k] = inputField(QString(), 1, [self, k](const QString& t) {
            if (self)
                self->editInput("link", k, t);
        });
        link_[k]->setObjectName(QStringLiteral("linkField%1").arg(k));
    }
    QWidget* zonesRow = pair(zones_[0], zones_[1], kTypeGap);
    QWidget* textsRow = pair(text_[0], text_[1], kTypeGap);
    QWidget* linksRow = pair(link_[0], link_[1], kTypeGap);
    // The right-hand halves of the three rows, which render() shows for the couplet type alone.
    secondParts_[0] = zones_[1];
    secondParts_[1] = text_[1];
    secondParts_[2] = link_[1];
    adCol->addWidget(labelled(QStringLiteral("广告图"), zonesRow));
    adCol->addWidget(labelled(QStringLiteral("广告语"), textsRow));
    adCol->addWidget(labelled(QStringLiteral("链接"), linksRow));
    col->addWidget(adRows_);

    file_ = inputField(QStringLiteral("相对于网站根目录的文件路径，以/开头。比如：/index.php"), 1, [self](const QString& t) {
        if (!self)
            return;
        self->state_.record["setup"]["file"] = json::s(t);
        // The file's content is the user's: a path edit never regenerates it.
    });
    file_->setObjectName(QStringLiteral("fileField"));
    fileRow_ = labelled(QStringLiteral("文件路径"), file_);
    col->addWidget(fileRow_);

    code_ = inputField(QString(), kCodeLines, [self](const QString& t) {
        if (self)
            self->state_.record["script"] = json::s(t);
    });
    code_->setObjectName(QStringLiteral("codeField"));
    col->addWidget(labelled(QStringLiteral("代码"), code_));
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inputs);

    PlacedSitesPane::Config sc;
    sc.countPrefix = QStringLiteral("当前代码已插入");
    sc.emptyTitle = QStringLiteral("该代码暂未插入网站");
    sc.emptySubtitle = QStringLiteral("在全部网站底部菜单栏插入代码");
    sc.removeTooltip = QStringLiteral("从网站移除当前代码");
    sc.removeTitle = QStringLiteral("移除代码");
    sc.removeMessage = QStringLiteral("是否从网站移除当前代码？");
    // The id is read at each call, not when the pane is built, so after the first save of a new
    // code the pane asks with the id it was given.
    sc.load = [self](QString search, int page) { return loadSites(self ? self->state_.codeId : 0, std::move(search), page); };
    sc.remove = [self](std::int64_t siteId) { return removeFromSite(self ? self->state_.codeId : 0, siteId); };
    sites_ = new PlacedSitesPane(sc);

    auto* body = new QWidget;
    QHBoxLayout* lay = lay::row(body, st::gap);
    lay->setContentsMargins(kAdCodeDetailBodyInsets);
    // The inputs take two thirds: at the default window the file path's hint, with its example, shows whole.
    lay->addWidget(scroll, 2);
    lay->addWidget(sites_, 1);

    PageScaffoldOptions o;
    o.title = title();
    o.actions = QList<QWidget*>{deleteButton_, deleteGap_, save};
    frame(body, o);
    // Must come last: for a new code open() goes straight to render(), which touches the widgets
    // and fields created above.
    launch(open());
}

QString AdCodeDetailPage::title() const
{
    return state_.codeId > 0 ? QStringLiteral("编辑代码") : QStringLiteral("增加代码");
}

// Gives null for a name that is not among the types, such as the empty base left by unticking a
// box.
FormCheckbox* AdCodeDetailPage::typeBox(const QString& base) const
{
    const int i = int(typeNames().indexOf(base));
    return i >= 0 ? boxes_[i] : nullptr;
}

// A new code needs no request: its script is made from the initial record. An existing code loads
// its record and the first page of its sites behind one loading overlay.
QCoro::Task<> AdCodeDetailPage::open()
{
    QPointer<AdCodeDetailPage> self(this);
    if (state_.codeId < 1) {
        generateAdScript();
        co_return;
    }
    showLoadingOverlay();
    // A QCoro task starts running when it is called, so the sites load while the record is being
    // fetched; awaiting it only further down lets the two requests overlap.
    QCoro::Task<bool> sites = sites_->loadSites(1);
    Json args = Json{{"id", state_.codeId}};
    Json reply = co_await rpcCodeWebGet(std::move(args));
    // After a wait the page may be gone. Then no member may be touched, but the overlay opened
    // above still has to be closed.
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    bool failed = false;
    // The record is replaced only by a successful reply that holds an "item" object. Otherwise the
    // initial record stays and the reply's message is shown.
    if (isOk(reply) && json::find(reply, "item") && reply["item"].is_object()) {
        state_.record = adcode::normalisedAdRecord(reply["item"]);
    } else {
        showInfoToast(qtextOf(reply, "msg"));
        failed = true;
    }
    const bool sitesLoaded = co_await sites;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    render();
    if (!failed && sitesLoaded)
        closeLoadingOverlay();
}

// Rewrites the script inside the record, then renders so that the code field shows it. Callers
// change the record first and need no render of their own.
void AdCodeDetailPage::generateAdScript()
{
    adcode::generateAdScript(state_.record, random_);
    render();
}

// Repairs the record's shape on the way: a setup that is no object and a list that is no array are
// replaced by empty ones, and a short list is padded. With index 1 and an empty list, two empty
// strings are added before entry 1 is set.
void AdCodeDetailPage::editInput(const char* key, int index, const QString& text)
{
    Json& setup = state_.record["setup"];
    if (!setup.is_object())
        setup = Json::object();
    Json& list = setup[key];
    if (!list.is_array())
        list = Json::array();
    while (int(list.size()) <= index)
        list.push_back("");
    list[index] = json::s(text);
    // Only the ad types make their script from the inputs; a custom or file script is the user's own.
    if (adcode::isAdType(textOf(state_.record, "base")))
        generateAdScript();
}

// The boxes act as a single choice because the record holds one base: ticking one replaces the
// base, and the render unticks the others. Unticking the current one leaves the base empty, which
// hides both the ad rows and the file path row.
void AdCodeDetailPage::chooseType(const QString& base, bool ticked)
{
    state_.record["base"] = ticked ? json::s(base) : std::string();
    generateAdScript();
}

// Takes the files dropped on zone index, 0 or 1, and accepts exactly one. The record changes only
// after the backend has answered with an address.
QCoro::Task<> AdCodeDetailPage::uploadAdImage(int index, QStringList files)
{
    QPointer<AdCodeDetailPage> self(this);
    if (index < 0 || index > 1 || files.isEmpty())
        co_return; // nothing local was dropped
    if (files.size() >= 2) {
        showErrorToast(QStringLiteral("请拖拽单张图片到此处"));
        co_return;
    }
    Json args = Json{{"image_path", json::s(files.first())}};
    QCoro::Task<Json> call = rpcImageUrlGet(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), LoadingStep{.failAsInfo = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return;
    Json& setup = state_.record["setup"];
    Json& images = setup["image"];
    if (!images.is_array())
        images = Json::array({"", ""});
    while (int(images.size()) <= index)
        images.push_back("");
    // Stores the address from the reply, not the local path, because AdImageZone loads nothing but
    // http and https addresses.
    images[index] = textOf(*reply, "url");
    generateAdScript();
}

// Returns the message for the first problem found, or nullopt when the code may be sent. The ad
// text is optional for every type. With an empty base just the script check at the end applies.
std::optional<QString> AdCodeDetailPage::checkBeforeSave() const
{
    const QString base = qtextOf(state_.record, "base");
    const Json setup = mapOf(state_.record, "setup");
    auto empty = [this](const char* key, int i) { return setupEntry(state_.record, key, i).isEmpty(); };
    // This part of the name is shared by the left and right sidebar types but not by the couplet.
    // They use a single ad, so only entry 0 is checked.
    if (base.contains(QStringLiteral("侧栏广告"))) {
        if (empty("image", 0))
            return QStringLiteral("请上传广告图");
        if (empty("link", 0))
            return QStringLiteral("请输入跳转链接");
    }
    if (base.contains(kCouplet)) {
        if (empty("image", 0))
            return QStringLiteral("请上传左侧广告图");
        if (empty("link", 0))
            return QStringLiteral("请输入左侧跳转链接");
        if (empty("image", 1))
            return QStringLiteral("请上传右侧广告图");
        if (empty("link", 1))
            return QStringLiteral("请输入右侧跳转链接");
    }
    if (base.contains(kFile)) {
        const QString path = qtextOf(setup, "file");
        if (path.isEmpty())
            return QStringLiteral("请输入文件路径");
        if (auto refusal = adcode::checkReplaceFilePath(path))
            return refusal;
    }
    if (textOf(state_.record, "script").empty())
        return QStringLiteral("请输入代码");
    return std::nullopt;
}

// Sends the record and takes over what the reply says about it. It gives true only after a
// successful reply; on true the loading overlay is still open and the caller has to end it.
QCoro::Task<bool> AdCodeDetailPage::sendSave()
{
    QPointer<AdCodeDetailPage> self(this);
    Json args = Json{{"id", state_.codeId}, {"base", textOf(state_.record, "base")}, {"setup", mapOf(state_.record, "setup")},
                     {"script", textOf(state_.record, "script")}};
    QCoro::Task<Json> call = rpcCodeWebSave(std::move(args));
    // The caller ends the loading form: with the success message, or before it moves on.
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.failAsInfo = true, .keepOpen = true});
    const std::optional<Json> reply = co_await step;
    if (!reply)
        co_return false;
    const Json item = mapOf(*reply, "item");
    // The present values are passed along as the fallback for a reply whose item lacks these
    // fields.
    state_.record["base"] = textOf(item, "base", textOf(state_.record, "base"));
    state_.record["name"] = textOf(item, "name", textOf(state_.record, "name"));
    // A new code takes its id, so a further save updates it instead of making another.
    if (const std::int64_t id = intOf(item, "id"); id > 0 && state_.codeId < 1) {
        // The id is kept twice, in the state and in the record, and both must change together. The
        // title depends on it as well: going from 0 to 12, say, turns "增加代码" into "编辑代码".
        state_.codeId = id;
        state_.record["id"] = id;
        if (scaffold())
            scaffold()->setTitle(title());
    }
    co_return true;
}

// Two ways to save: a new code, or one placed on no site, is sent directly. A code that sites
// already use asks for confirmation first, and saveAndSync() does the sending.
QCoro::Task<> AdCodeDetailPage::saveAdCode()
{
    QPointer<AdCodeDetailPage> self(this);
    if (auto refusal = checkBeforeSave()) {
        showInfoToast(*refusal);
        co_return;
    }
    if (state_.codeId < 1 || sites_->total() < 1) {
        // Has to be noted before sendSave(), which may assign the id.
        const bool wasNew = state_.codeId < 1;
        const bool saved = co_await sendSave();
        if (!self || !saved)
            co_return;
        showSuccessToast(QStringLiteral("保存成功"));
        // Brings up the delete button for a code that has just got its id, and passes the saved
        // record on as the page's result.
        render();
        // A new code the reply gave no id for: a second save would make another code.
        if (wasNew && state_.codeId < 1)
            if (Navigator* nav = Navigator::current(); nav && nav->top() == this)
                nav->pop(state_.record);
        co_return;
    }
    ConfirmDialogOptions o;
    o.title = QStringLiteral("保存代码");
    o.message = QStringLiteral("保存并同步更新已关联网站代码");
    DialogAction confirm = [self](DialogSheet* sheet) {
        if (self)
            launch(self->saveAndSync(sheet));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// The sheet can be closed while the save is under way, hence the guarded pointer and the
// isFinished() test. After a failed save it is left unfinished.
QCoro::Task<> AdCodeDetailPage::saveAndSync(QPointer<DialogSheet> sheet)
{
    QPointer<AdCodeDetailPage> self(this);
    const bool saved = co_await sendSave();
    if (!self || !saved)
        co_return;
    // sendSave() leaves the overlay open on success, and no success message follows here to end
    // it.
    closeLoadingOverlay();
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    // Another page may have come on top during the wait; replacing then would remove that page
    // instead of this one.
    if (Navigator* nav = Navigator::current(); nav && nav->top() == this)
        nav->replace(QStringLiteral("/site/web"), Json{{"tap", "task"}});
}

QCoro::Task<> AdCodeDetailPage::confirmDeleteAdCode()
{
    QPointer<AdCodeDetailPage> self(this);
    // Decided once when the dialog opens and handed on to deleteCode(), so that the warning the
    // user confirmed and the step after deletion agree.
    const bool replaceFile = sites_->total() > 0 && textOf(state_.record, "base") == json::s(kFile);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除代码");
    o.message = replaceFile ? QStringLiteral("仅删除本地代码不会删除已替换的网站代码！")
                            : QStringLiteral("删除代码并从已插入网站移除当前代码？");
    DialogAction confirm = [self, replaceFile](DialogSheet* sheet) {
        if (self)
            launch(self->deleteCode(sheet, replaceFile));
    };
    co_await showConfirmDialog(this, confirm, o);
}

// A failed request returns early, leaving the dialog unfinished and the page in place. After a
// success the route depends on replaceFile: on to the site page's tasks, or back to the opener.
QCoro::Task<> AdCodeDetailPage::deleteCode(QPointer<DialogSheet> sheet, bool replaceFile)
{
    QPointer<AdCodeDetailPage> self(this);
    Json args = Json{{"id", state_.codeId}};
    QCoro::Task<Json> call = rpcCodeWebDelete(std::move(args));
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    if (!co_await step)
        co_return;
    if (sheet && !sheet->isFinished())
        sheet->finish(Json(true));
    // Checked again after the wait, as the page must not navigate on behalf of one that now covers
    // it.
    Navigator* nav = Navigator::current();
    if (!nav || nav->top() != this)
        co_return;
    // The popped map takes the place of the record as the result, so the opener can tell a
    // deletion from an edit.
    if (replaceFile)
        nav->replace(QStringLiteral("/site/web"), Json{{"tap", "task"}});
    else
        nav->pop(Json{{"is_delete", true}});
}

// Works in one direction, from the record and state to the widgets, and can be called after any
// change to them.
void AdCodeDetailPage::render()
{
    const QString base = qtextOf(state_.record, "base");
    const bool existing = state_.codeId > 0;
    deleteButton_->setVisible(existing);
    deleteGap_->setVisible(existing);
    for (FormCheckbox* box : boxes_) {
        const QString name = box->property("type").toString();
        bool shown = true;
        // A stored code cannot cross between file replacement and the other types. A new code
        // shows all five boxes, a stored sidebar ad the four without "替换文件", a stored file
        // replacement just that one.
        if (existing)
            shown = base == kFile ? name == kFile : name != kFile;
        box->setVisible(shown);
        box->setValue(base == name);
    }
    const bool couplet = base == kCouplet;
    // True for the three ad types, as the names of the custom and file types do not contain this
    // word.
    adRows_->setVisible(base.contains(QStringLiteral("广告")));
    for (QWidget* w : secondParts_)
        w->setVisible(couplet);
    for (int k = 0; k < 2; ++k) {
        const QString hint = k == 1 ? QStringLiteral("将右侧广告图拖拽到这里")
                           : couplet ? QStringLiteral("将左侧广告图拖拽到这里") : QStringLiteral("将广告图拖拽到这里");
        zones_[k]->present(hint, setupEntry(state_.record, "image", k), state_.hover[k]);
        text_[k]->syncFrom(setupEntry(state_.record, "text", k));
        link_[k]->syncFrom(setupEntry(state_.record, "link", k));
    }
    setHint(text_[0], couplet ? QStringLiteral("左侧广告语") : QStringLiteral("广告语"));
    setHint(text_[1], QStringLiteral("右侧广告语"));
    setHint(link_[0], couplet ? QStringLiteral("左侧跳转链接") : QStringLiteral("跳转链接"));
    setHint(link_[1], QStringLiteral("右侧跳转链接"));
    fileRow_->setVisible(base == kFile);
    file_->syncFrom(qtextOf(mapOf(state_.record, "setup"), "file"));
    code_->syncFrom(qtextOf(state_.record, "script"));
    setHint(code_, base == kFile ? QStringLiteral("请输入指定文件路径的所有代码") : QStringLiteral("输入javascript代码"));
    setPageResult(state_.record);
    if (scaffold())
        scaffold()->setPopResult(state_.record);
}
