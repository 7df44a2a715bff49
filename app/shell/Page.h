#pragma once
// The base of every page the navigator shows. A page gets its route arguments through its own constructor; the
// navigator hands the page result back to whoever pushed the page when it is popped.
#include "core/Json.h"

#include <QString>
#include <QWidget>

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    // What the pusher receives when the page is popped without an explicit result (null until set).
    const Json& pageResult() const { return pageResult_; }
    void setPageResult(Json result) { pageResult_ = std::move(result); }

    // The page's title as its header shows it.
    virtual QString title() const = 0;

protected:
    // The simple look of a page that is not built yet: its title in the middle of a white page.
    void showPlaceholder();

private:
    Json pageResult_;
};
