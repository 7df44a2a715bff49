#pragma once
// "/site/web_detail": a read-only browser of one site's directory tree on its server, rooted at the site's
// directory. Moves down by a double tap on a directory, back up through the breadcrumb; the header deletes the
// site, re-reads the directory or exports the site as a package.
#include "shell/Page.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class KeyedRows;
class TextView;
class QHBoxLayout;
class QStackedWidget;

class SiteFilesPage : public Page {
    Q_OBJECT
public:
    struct State {
        // The directory whose entries are shown, as segments below the site's root (names already listed).
        QStringList segments;
        Json files = Json::array();
    };

    explicit SiteFilesPage(Json args, QWidget* parent = nullptr);
    const Json& args() const { return args_; }
    QString title() const override;
    const State& state() const { return state_; }

    QString rootPath() const;
    // The path of the directory shown.
    QString currentPath() const { return pathOf(state_.segments); }
    // Whether an entry of a listing may be entered: a directory whose name is one plain path segment.
    static bool isNavigableName(const QString& name);

    // Lists the directory below the root named by segments; on success it becomes the one shown.
    QCoro::Task<bool> loadSiteDirectory(QStringList segments, bool refresh = false);
    void openSubdirectory(const Json& entry);
    void openSiteRootDirectory();
    void openDirectoryCrumb(int index);

    QWidget* breadcrumb() const { return crumbs_; }
    KeyedRows* rows() const { return rows_; }

protected:
    void render() override;

private:
    static QString noRootText();
    QString pathOf(const QStringList& segments) const;
    QCoro::Task<> deleteSite();
    QCoro::Task<> exportPackage();

    Json args_;
    State state_;
    quint64 generation_ = 0;
    QWidget* crumbs_ = nullptr;
    QHBoxLayout* crumbLayout_ = nullptr;
    QList<TextView*> crumbSeparators_;
    QList<TextView*> crumbLinks_;
    KeyedRows* rows_ = nullptr;
    QStackedWidget* listOrEmpty_ = nullptr;
};
