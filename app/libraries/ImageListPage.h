#pragma once
// "/article/image/list": the images of one album (or of all albums matching a search) in pages; keywords per
// image, deletion, and import of dropped image files into the album. Hands back the last imported image.
#include "libraries/LibraryWidgets.h"
#include "shell/Page.h"

#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

class FormTextField;
class PagedCards;
class QStackedWidget;
class EmptyPlaceholder;
class DialogSheet;

class ImageListPage : public Page {
    Q_OBJECT
public:
    ImageListPage(Json album, QString keyword, QWidget* parent = nullptr);
    const Json& album() const { return album_; }
    // The search text the page holds (the route's keyword until the user types).
    const QString& keyword() const { return state_.searchText; }
    QString title() const override;

    // The next page; a reset starts from page 1 whatever is outstanding, and replies of older loads are dropped.
    QCoro::Task<bool> loadImagePage(bool reset = false);
    QCoro::Task<> searchImages();
    QCoro::Task<> tagImageKeywords(Json image);
    QCoro::Task<> deleteImage(Json image);
    QCoro::Task<> importImages();
    // Steps 3 on of an import, for files already dropped.
    QCoro::Task<> importFiles(QStringList files);

    const Json& images() const { return state_.images; }
    int total() const { return int(state_.paging.total()); }
    int nextPage() const { return int(state_.paging.nextPage()); }
    const QString& statusText() const { return state_.statusText; }
    const Json& lastImported() const { return state_.lastImported; }
    PagedCards* cards() const { return cards_; }
    FormTextField* searchField() const { return searchField_; }
    QList<QWidget*> tiles() const;

private:
    struct State {
        PagedList paging{nullptr}; // page, total, busy and the generation of page-1 reloads; the rows are images
        Json images = Json::array();
        QString searchText;
        QString statusText;
        Json lastImported = Json::object();
        bool exhausted = false; // the last page came back empty
    };
    QCoro::Task<> open();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> confirmDelete(QPointer<DialogSheet> sheet, std::int64_t id);
    void render() override;
    int indexOf(std::int64_t id) const;

    Json album_;
    State state_;
    FormTextField* searchField_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyPlaceholder* empty_ = nullptr;
    PagedCards* cards_ = nullptr;
};
