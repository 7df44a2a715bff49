#pragma once
// A table model over Json records, for paged lists refreshed every second (sites, articles, keywords, images,
// products). merge() updates the rows in place by id and announces only the rows that really changed, so a view
// keeps its scroll position, selection and hover, and a refresh of a thousand unchanged rows costs no repaint.
#include "core/Json.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        std::string key;                               // the field shown
        QString header;
        std::function<QString(const Json& record)> format; // none: the field's text
    };
    // Qt::UserRole + 1: the record's id as text.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit RecordTableModel(std::vector<Column> columns, QObject* parent = nullptr);
    void setKey(std::string key) { key_ = std::move(key); }

    // The list becomes records: kept ids are updated in place (dataChanged only where they differ), gone ids
    // are removed, new ids inserted where the records put them.
    void merge(const Json& records);
    // A further page: new ids are appended, ids already shown are updated in place.
    void append(const Json& page);
    void clear();

    const Json& record(int row) const;
    int rowOf(const std::string& id) const;
    std::string idAt(int row) const;
    // A number that changes whenever the row's record does (unique across rows); 0 for no row.
    quint64 revision(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::string keyOf(const Json& record) const;
    void reindex();
    void updateRow(int row, const Json& record);

    std::vector<Column> columns_;
    std::string key_ = "id";
    std::vector<Json> rows_;
    std::vector<std::string> ids_;
    std::vector<quint64> revs_;
    quint64 nextRev_ = 0;
    std::unordered_map<std::string, int> index_;
};

// Copies a painted picture at its own size. Unsmoothed, which at 1:1 looks the same: with smoothing on, Qt blends a
// picture a card tall in slices on the thread pool and waits for them, slow on a busy machine.
void copyPixmapAt(QPainter* painter, const QPoint& at, const QPixmap& pixmap);

// The base of a painted card row: the view hands each row's record to paintCard; no widget per row.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(int rowHeight, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    virtual void paintCard(QPainter* painter, const QRect& rect, const Json& record,
                           const QStyleOptionViewItem& option) const = 0;
    // What else a card's look depends on besides its record and size (a tick, a group name, a picture that has
    // arrived): a card is painted again when this changes.
    virtual quint64 cardStamp(const Json& record, const QStyleOptionViewItem& option) const
    {
        Q_UNUSED(record);
        Q_UNUSED(option);
        return 0;
    }
    // False for cards painted afresh every time (an animation running on them).
    virtual bool cacheable(const Json& record) const
    {
        Q_UNUSED(record);
        return true;
    }
    // What moves on a card without its record changing (a spinner): drawn over the card after every paint,
    // kept picture or not.
    virtual void paintLive(QPainter* painter, const QRect& rect, const Json& record) const
    {
        Q_UNUSED(painter);
        Q_UNUSED(rect);
        Q_UNUSED(record);
    }
    // The colour under the cards, when it is one plain colour: kept cards are then painted on it opaque and
    // copied without blending. Transparent (the default): kept cards keep their see-through corners.
    virtual QColor cardBackdrop() const { return Qt::transparent; }
    void forgetPaintedCards();
    int rowHeight_;

private:
    struct PaintedCard {
        QPixmap pixmap;
        QSize size;
        qreal dpr = 1;
        quint64 stamp = 0;
    };
    // Painted cards up to 12 MB (cost in KB): a few screens of them.
    mutable QCache<quint64, PaintedCard> painted_{12 * 1024};
};
