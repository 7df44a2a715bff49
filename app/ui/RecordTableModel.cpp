/*
 * Holds a flat list of Json records as a table model and paints its rows as cards whose pictures
 * are cached. Rows, ids and revisions sit in three parallel vectors that change together, while an
 * id-to-row map is rebuilt after the rows have moved. Merging and appending match records by id,
 * and a record that differs gets a fresh revision. The delegate uses that revision as its cache
 * key, so a changed record is painted again while a row that only moved keeps its picture.
 */
#include "ui/RecordTableModel.h"

#include <QPainter>
#include <memory>
#include <unordered_set>

namespace {
// record() returns a reference, so its answer for a row out of range needs storage that outlives
// the call.
const Json kNoRecord = Json::object();
// Both arms of the list choice must be lvalues: a temporary copy would leave the kept record pointers dangling.
}

RecordTableModel::RecordTableModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::move(columns))
{
}

std::string RecordTableModel::keyOf(const Json& record) const
{
    return textOf(record, key_);
}

void RecordTableModel::reindex()
{
    index_.clear();
    for (int i = 0; i < int(ids_.size()); ++i)
        index_[ids_[i]] = i;
}

// The revision is raised before dataChanged goes out, so a view repainting on the signal already
// looks under the new cache key. An equal record emits nothing and keeps its revision.
void RecordTableModel::updateRow(int row, const Json& record)
{
    if (rows_[row] == record)
        return;
    rows_[row] = record;
    revs_[size_t(row)] = ++nextRev_;
    emit dataChanged(index(row, 0), index(row, qMax(0, columnCount() - 1)));
}

void RecordTableModel::merge(const Json& records)
{
    // The wanted order, each id once; records without an id cannot be merged and are left out.
    std::vector<std::string> want;
    // Pointers into `records`, not copies: a record is copied only when its row is inserted or
    // differs.
    std::vector<const Json*> wantRec;
    std::unordered_set<std::string> wanted;
    for (const Json& r : json::asList(records)) {
        const std::string id = keyOf(r);
        if (id.empty() || !wanted.insert(id).second)
            continue;
        want.push_back(id);
        wantRec.push_back(&r);
    }

    // 1. Rows whose ids are gone, from the bottom, in runs.
    for (int row = int(ids_.size()) - 1; row >= 0;) {
        if (wanted.count(ids_[row])) {
            --row;
            continue;
        }
        // Grows the run upwards so neighbours go in one signal. With ids A B C D and only A and D
        // wanted, row 2 extends to first = 1, rows 1 to 2 go, and the scan resumes at row 0.
        // Working from the bottom leaves the rows still to be checked at their old numbers.
        int first = row;
        while (first > 0 && !wanted.count(ids_[first - 1]))
            --first;
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        ids_.erase(ids_.begin() + first, ids_.begin() + row + 1);
        revs_.erase(revs_.begin() + first, revs_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    reindex();

    // 2. Kept rows in a new order: one layout change, persistent indexes follow their rows.
    std::vector<std::string> keptOrder;
    for (const std::string& id : want)
        if (index_.count(id))
            keptOrder.push_back(id);
    // After step 1 both lists hold the same ids, so they differ only in order; an unchanged order
    // emits no layout signals.
    if (keptOrder != ids_) {
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        std::vector<Json> moved;
        std::vector<quint64> movedRevs;
        moved.reserve(keptOrder.size());
        movedRevs.reserve(keptOrder.size());
        for (const std::string& id : keptOrder) {
            moved.push_back(std::move(rows_[index_[id]]));
            // The revision travels with its record, so a reordered row keeps its painted card.
            movedRevs.push_back(revs_[size_t(index_[id])]);
        }
        // The persistent indexes still carry old row numbers: the old order turns each into an id,
        // and the rebuilt map turns that id into its new row.
        const std::vector<std::string> oldIds = ids_;
        rows_ = std::move(moved);
        revs_ = std::move(movedRevs);
        ids_ = keptOrder;
        reindex();
        QModelIndexList after;
        for (const QModelIndex& i : before)
            after << index(index_[oldIds[size_t(i.row())]], i.column());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

    // 3. New ids inserted where they belong, then changed rows announced.
    for (int i = 0; i < int(want.size()); ++i) {
        // The kept ids now stand in the wanted order, so a mismatch at i can only mean a new id.
        // With A C shown and A B C wanted, B goes in at 1 and C then matches at 2.
        if (i < int(ids_.size()) && ids_[i] == want[i]) {
            updateRow(i, *wantRec[i]);
            continue;
        }
        beginInsertRows({}, i, i);
        rows_.insert(rows_.begin() + i, *wantRec[i]);
        ids_.insert(ids_.begin() + i, want[i]);
        revs_.insert(revs_.begin() + i, ++nextRev_);
        endInsertRows();
    }
    reindex();
}

// New records are collected first and inserted as one block, so the view gets a single insert
// signal. If a new id occurs twice in the page the first record wins; for an id already shown,
// each occurrence updates the row in turn.
void RecordTableModel::append(const Json& page)
{
    std::vector<const Json*> fresh;
    std::unordered_set<std::string> added;
    for (const Json& r : json::asList(page)) {
        const std::string id = keyOf(r);
        if (id.empty())
            continue;
        if (auto it = index_.find(id); it != index_.end())
            updateRow(it->second, r);
        else if (added.insert(id).second)
            fresh.push_back(&r);
    }
    if (fresh.empty())
        return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (const Json* r : fresh) {
        rows_.push_back(*r);
        ids_.push_back(keyOf(*r));
        revs_.push_back(++nextRev_);
    }
    endInsertRows();
    reindex();
}

// nextRev_ is not reset: revisions starting over could match pictures of the old rows still in a
// delegate's cache.
void RecordTableModel::clear()
{
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    ids_.clear();
    revs_.clear();
    index_.clear();
    endResetModel();
}

const Json& RecordTableModel::record(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : kNoRecord;
}

int RecordTableModel::rowOf(const std::string& id) const
{
    auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

quint64 RecordTableModel::revision(int row) const
{
    // Revisions are handed out by pre-increment, starting at 1, which leaves 0 free to mean no
    // row.
    return row >= 0 && row < int(revs_.size()) ? revs_[size_t(row)] : 0;
}

std::string RecordTableModel::idAt(int row) const
{
    return row >= 0 && row < int(ids_.size()) ? ids_[size_t(row)] : std::string();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    // At least one column even when none are defined, so a view showing only painted cards still
    // has a cell to paint.
    return parent.isValid() ? 0 : qMax(1, int(columns_.size()));
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Json& rec = rows_[size_t(index.row())];
    // Answered before the column check, so the id is available in a model without columns too.
    if (role == IdRole)
        return QString::fromStdString(ids_[size_t(index.row())]);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (index.column() >= int(columns_.size()))
        return {};
    const Column& c = columns_[size_t(index.column())];
    return c.format ? c.format(rec) : qtextOf(rec, c.key);
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(columns_.size()))
        return {};
    return columns_[size_t(section)].header;
}

CardDelegate::CardDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent)
    , rowHeight_(rowHeight)
{
}

void copyPixmapAt(QPainter* painter, const QPoint& at, const QPixmap& pixmap)
{
    // The painter is the caller's, so its smoothing hint is put back afterwards.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(at, pixmap);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RecordTableModel*>(index.model());
    if (!model)
        return;
    const Json& record = model->record(index.row());
    const quint64 rev = model->revision(index.row());
    const QSize size = option.rect.size();
    // Revision 0 is shared by all missing rows, so it cannot serve as a cache key; such rows are
    // painted directly.
    if (rev == 0 || size.isEmpty() || !cacheable(record)) {
        painter->save();
        paintCard(painter, option.rect, record, option);
        painter->restore();
        paintLive(painter, option.rect, record);
        return;
    }
    // A card is painted once per look and then copied: a refresh or scroll that changes nothing costs a blit.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The hover and selected flags are shifted to bits 53 and 55, so a card is repainted when
    // either changes, without cardStamp() having to cover them.
    const quint64 stamp = cardStamp(record, option)
                          ^ (quint64(option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) << 40);
    PaintedCard* card = painted_.object(rev);
    if (!card || card->stamp != stamp || card->size != size || card->dpr != dpr) {
        auto fresh = std::make_unique<PaintedCard>();
        fresh->stamp = stamp;
        fresh->size = size;
        fresh->dpr = dpr;
        fresh->pixmap = QPixmap(size * dpr);
        fresh->pixmap.setDevicePixelRatio(dpr);
        fresh->pixmap.fill(cardBackdrop());
        QStyleOptionViewItem at = option;
        // The picture has its own origin, so paintCard() must draw from (0, 0) and not from the
        // row's place in the view.
        at.rect = QRect(QPoint(0, 0), size);
        {
            QPainter p(&fresh->pixmap);
            paintCard(&p, at.rect, record, at);
        }
        card = fresh.get();
        // Four bytes a pixel, in KB: an 800 by 120 card at ratio 1 costs 375, so about 32 fit into
        // the 12288 limit.
        const int kb = qMax(1, int(qint64(card->pixmap.width()) * card->pixmap.height() * 4 / 1024));
        // The cache takes ownership either way: it deletes a picture costing more than its limit
        // and returns false, so the pointer must not be used after that.
        if (!painted_.insert(rev, fresh.release(), kb))
            card = nullptr;
    }
    if (card) {
        copyPixmapAt(painter, option.rect.topLeft(), card->pixmap);
    } else { // larger than the whole cache
        painter->save();
        paintCard(painter, option.rect, record, option);
        painter->restore();
    }
    paintLive(painter, option.rect, record);
}

// Only drops the pictures; it asks no view to repaint, so the new look appears with the next
// paint.
void CardDelegate::forgetPaintedCards() { painted_.clear(); }

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight_);
}
