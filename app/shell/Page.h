#pragma once
// The base of every page the navigator shows. A page gets its route arguments through its own constructor; the
// navigator hands the page result back to whoever pushed the page when it is popped.
//
// A page builds its widgets once in its constructor and ends it with frame(body, options); its state lives in one
// State struct; render() writes that state into the widgets that exist (it never deletes the widget of a record
// that is still there); actions are coroutines started through launch(), which check the page still exists after
// every co_await.
#include "ui/SheetFree.h"
#include "core/Json.h"
#include "shell/PageScaffold.h"

#include <QString>
#include <QWidget>

class Page : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    // What the pusher receives when the page is popped without an explicit result (null until set).
    const Json& pageResult() const { return pageResult_; }
    void setPageResult(Json result) { pageResult_ = std::move(result); }

    // The page's title as its header shows it.
    virtual QString title() const = 0;
    // The frame around the page's body (rail, header, title bar, back button); null before frame().
    PageScaffold* scaffold() const { return scaffold_; }

protected:
    // Puts the page frame around body, filling the page. Once, at the end of the constructor.
    PageScaffold* frame(QWidget* body, PageScaffoldOptions options = {});
    // Writes the page's state into its widgets.
    virtual void render() {}
    // The simple look of a page that is not built yet: its title in the middle of a white page.
    void showPlaceholder();

private:
    Json pageResult_;
    PageScaffold* scaffold_ = nullptr;
};
