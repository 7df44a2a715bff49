#pragma once
// Pieces the library pages share: a grid of cards kept by id, the small icon on a dark square that sits in a
// card's corner, and a picture box that loads from the backend's address.
#include "core/Json.h"
#include "ui/KeyedRows.h"
#include "ui/PagedList.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// Cards as many columns as fit with no card wider than maxWidth; a card's height follows its width. An optional
// end cell takes the place after the last card while it is visible.
class LibraryCardGrid : public KeyedRows {
    Q_OBJECT
public:
    using Height = std::function<int(int cardWidth)>;
    LibraryCardGrid(int maxWidth, Height height, Make make, Update update = {}, QWidget* parent = nullptr);
    void setEndCell(QWidget* cell);
    QWidget* endCell() const { return end_; }
    QSize sizeHint() const override { return QSize(400, heightFor(width())); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }
    void relayout() { placeRows(); }

protected:
    void resizeEvent(QResizeEvent*) override { placeRows(); }
    void placeRows() override;

private:
    int columnsFor(int w) const;
    int heightFor(int w) const;
    int maxWidth_;
    Height height_;
    QPointer<QWidget> end_;
};

// An icon on a dark rounded 18-px square, for the actions in a card's corner.
class CornerButton : public QAbstractButton {
    Q_OBJECT
public:
    CornerButton(std::uint32_t icon, const QString& tooltip, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap pixmap_;
};

// A picture stretched over the box, fetched from the backend's address followed by a path from a reply; a grey
// "(>_<)" while there is no path.
class BackendPicture : public QWidget {
    Q_OBJECT
public:
    explicit BackendPicture(QWidget* parent = nullptr);
    void setPath(const QString& path);
    QString path() const { return path_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // The address the picture comes from; empty for no path.
    static QString addressFor(const QString& path);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString path_;
    QPixmap picture_;
};

class BackendPicture;
class TextView;
class FormTextField;

// The header's search field of the library pages; every change goes to onChange.
FormTextField* buildLibrarySearchField(const QString& hint, const QString& initial,
                                       std::function<void(const QString&)> onChange);
// The search icon button beside a library search field.
class IconButton;
IconButton* buildLibrarySearchButton(std::function<void()> action, int iconSize = 20);
// Shows the loading form while load runs and closes it once the load succeeded (a failure's message takes its
// place); false when the owner went away meanwhile.
QCoro::Task<bool> loadUnderOverlay(QObject* owner, std::function<QCoro::Task<bool>()> load);
// A header action: icon and label, with a tooltip.
QWidget* buildHeaderAction(std::uint32_t icon, const QString& label, const QString& tooltip, std::function<void()> action);

// A group's card: an optional cover (aspect 1.5) over the bold name, an edit icon in the top-right corner; a tap
// anywhere else opens the group. It reads the record it was last given.
class GroupTile : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(const Json& record)>;
    GroupTile(const Json& record, bool withCover, Action open, Action edit, QWidget* parent = nullptr);
    void setRecord(const Json& record);
    const Json& record() const { return record_; }
    BackendPicture* cover() const { return cover_; }
    TextView* nameView() const { return name_; }
    CornerButton* editButton() const { return edit_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Json record_;
    BackendPicture* cover_ = nullptr;
    TextView* name_ = nullptr;
    CornerButton* edit_ = nullptr;
    QWidget* frame_ = nullptr;
    Action open_;
};

class QScrollArea;
class ScrollEndWatch;
class QStackedWidget;
class EmptyPlaceholder;

// The body of a page of tiles: the empty placeholder (index 0) or the grid in a scroll area with no horizontal
// bar (index 1).
struct TileGridBody {
    QStackedWidget* stack = nullptr;
    EmptyPlaceholder* empty = nullptr;
    QScrollArea* scroll = nullptr;
};
TileGridBody buildTileGridBody(const QString& emptyTitle, QWidget* grid);

// A paged list of cards: the count line on a light band (only while scrolled less than 10 px), the card grid, and
// after the last card the loading cell while more remain. endInView() fires when that cell is in view after a
// scroll, a change of the list's layout or a check, which is when the page asks for its next page.
class PagedCards : public QWidget {
    Q_OBJECT
public:
    PagedCards(LibraryCardGrid* grid, QWidget* parent = nullptr);
    LibraryCardGrid* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scroll_; }
    TextView* countLine() const { return count_; }
    QWidget* band() const { return band_; }
    // A pane without a count line keeps the band hidden, also when it is scrolled back to the top.
    void setBandWanted(bool wanted)
    {
        bandWanted_ = wanted;
        updateBand();
    }
    // A list whose count line stays while it scrolls (by default the line goes from 10 pixels down).
    void keepBandWhileScrolled()
    {
        bandHidesOnScroll_ = false;
        updateBand();
    }
    QWidget* loadingCell() const { return loading_; }
    void setCountText(const QString& text);
    void setMoreRemain(bool more);
    bool moreRemain() const { return more_; }
    int scrollOffset() const;
    // Emits endInView() soon when the loading cell shows and is in view.
    void checkEnd();

signals:
    void endInView();

private:
    void updateBand();
    LibraryCardGrid* grid_;
    QScrollArea* scroll_ = nullptr;
    QWidget* band_ = nullptr;
    TextView* count_ = nullptr;
    QWidget* loading_ = nullptr;
    bool more_ = false;
    bool bandWanted_ = true;
    bool bandHidesOnScroll_ = true;
    ScrollEndWatch* endWatch_ = nullptr;
};

// What a library list asks for: the request for one page and where the reply keeps the page's records.
struct LibraryPageRequest {
    std::function<QCoro::Task<Json>(std::int64_t page)> request;
    std::string listKey;
    bool keepKnownTotal = false; // a reply without "total" leaves the known one
};
// How a page load ended: `failed` for a failed reply (its message shows) or an owner gone; `reply` when the reply
// counted (its records appended, the total read, the next page moved on).
struct LibraryPageLoad {
    bool failed = false;
    std::optional<Json> reply;
};
// One page of a library list whose paging (page, total, one next page at a time, reloads outdating earlier
// replies) is `paging` and whose records the page keeps in `rows`. A reload from page 1 always starts; a next page
// not while one is out. A failed next page is asked again the next time: the loading cell stays.
QCoro::Task<LibraryPageLoad> loadLibraryPage(QObject* owner, PagedList& paging, Json& rows, bool restart,
                                             LibraryPageRequest what);

// A settings value that travels as JSON text: a text as it is, a map or a list as compact JSON, else empty.
std::string settingText(const Json& map, std::string_view key);
