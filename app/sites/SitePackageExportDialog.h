#pragma once
// "生成站包": turns one installed site into a site package: name, a 4:3 cover dropped as an image file, version,
// description, developer and web site. The developer's name and site are remembered for the next export.
#include "ui/DialogFrame.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QLabel;
class QStackedWidget;

class SitePackageExportDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit SitePackageExportDialog(const Json& site, QWidget* parent = nullptr);

    // The form sent to "web.export".
    const Json& exportForm() const;
    Form* form() const { return form_; }
    QString coverData() const { return cover_; }
    bool isDropHover() const { return hover_; }
    QWidget* dropZone() const { return zone_; }

    // Whether an image of this size may be a cover: 4:3 in whole pixels, 400 to 800 wide.
    static bool isAcceptedCoverSize(qint64 width, qint64 height);
    // The version a new export starts with, from the local time: yy.MM.dd.HHmm.
    static QString defaultVersion();

    // The drop on the cover area, with the dropped files' local paths.
    QCoro::Task<> acceptExportCover(QStringList files);
    QCoro::Task<> submitSitePackageExport();
    void openLocalPackages();
    void setDropHover(bool hover);

private:
    void renderCover();

    Form* form_ = nullptr;
    QString cover_;
    bool hover_ = false;
    QWidget* zone_ = nullptr;
    QStackedWidget* coverStack_ = nullptr;
    QLabel* coverImage_ = nullptr;
    QWidget* placeholder_ = nullptr;
};

// true after a successful export; nothing after "取消", the close button or the owner going away.
QCoro::Task<std::optional<Json>> showSitePackageExportDialog(QWidget* owner, const Json& site);
