#pragma once
// One timer for many members of a kind: it runs only while one is registered and calls each member at every tick.
// A member may leave (or be destroyed) during a tick; only those still registered are called.
#include <QSet>
#include <QTimer>
#include <functional>

template <class Member>
class SharedTick {
public:
    SharedTick(int intervalMs, std::function<void(Member*)> onTick)
        : onTick_(std::move(onTick))
    {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const QSet<Member*> now = members_;
            for (Member* m : now)
                if (members_.contains(m))
                    onTick_(m);
        });
    }
    void add(Member* m)
    {
        members_.insert(m);
        if (!timer_.isActive())
            timer_.start();
    }
    void remove(Member* m)
    {
        members_.remove(m);
        if (members_.isEmpty())
            timer_.stop();
    }

private:
    std::function<void(Member*)> onTick_;
    QSet<Member*> members_;
    QTimer timer_;
};
