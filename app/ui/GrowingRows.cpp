#include "ui/GrowingRows.h"

#include "ui/KeyedRows.h"

GrowingRows::GrowingRows(KeyedRows* rows, std::size_t bound, std::size_t batch, std::function<void()> grown)
    : QObject(rows)
    , rows_(rows)
    , bound_(bound)
    , grown_(std::move(grown))
{
    // The list makes the first batch at once and the rest in later turns, while they come near the view.
    rows->setFirstRows(std::max<std::size_t>(batch, 1));
    connect(rows, &KeyedRows::grown, this, [this] {
        if (grown_)
            grown_();
    });
}

void GrowingRows::sync(const Json& records)
{
    const std::size_t total = records.is_array() ? records.size() : 0;
    const std::size_t shown = std::min(total, bound_);
    leftOut_ = total - shown;
    rows_->sync(shown == total ? records : firstRecords(records, shown));
}

bool GrowingRows::growing() const
{
    return rows_->growing();
}

Json firstRecords(const Json& list, std::size_t n)
{
    Json out = Json::array();
    if (!list.is_array())
        return out;
    for (std::size_t i = 0; i < n && i < list.size(); ++i)
        out.push_back(list[i]);
    return out;
}
