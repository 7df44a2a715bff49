#include "ui/GrowingRows.h"

#include "ui/KeyedRows.h"

GrowingRows::GrowingRows(KeyedRows* rows, std::size_t bound, std::size_t batch, std::function<void()> grown)
    : QObject(rows)
    , rows_(rows)
    , bound_(bound)
    , batch_(std::max<std::size_t>(batch, 1))
    , grown_(std::move(grown))
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        made_ += batch_;
        if (grown_)
            grown_();
    });
    // A sync of many new records at once leaves rows to the list's own later batches.
    rows->setFirstRows(batch_);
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
    made_ = std::min(shown, std::max(made_, batch_));
    rows_->sync(made_ == total ? records : firstRecords(records, made_));
    if (made_ < shown)
        timer_.start();
    else
        timer_.stop();
}

bool GrowingRows::growing() const
{
    return timer_.isActive() || rows_->growing();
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
