#pragma once
// The dark navigation rail at the left of every page (logo, one entry per menu section, account button, version
// label) and, for sections with sub-entries, the light sub-menu panel beside it. The selection is app-wide
// (AppGlobals::selectedMenuIndex / selectedSubMenuIndex) so every page frame shows the same one.
#include "ui/SheetFree.h"
#include "core/Json.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class IconButton;
class QVBoxLayout;
class TextView;

// The menu sections from appConfig: "开始", "网站", "文库" (open_article true), "商品" (open_product true), "设置".
Json buildMenuModel();
// The selected section's position in menu; a selection beyond the model (a section a new configuration removed)
// falls back to 0 and the selection is reset there.
int selectedSectionIndex(const Json& menu);
// Whether the selected section has sub-entries (the sub-menu panel shows).
bool selectedSectionHasSubEntries(const Json& menu);

// Clears every preference but the access token, which is written back ("" when there was none).
void clearCache();

// A rail entry: the icon over its label.
class RailEntry : public QAbstractButton {
    Q_OBJECT
public:
    RailEntry(std::uint32_t iconCode, const QString& label, bool selected, QWidget* parent = nullptr);
    bool isSelectedEntry() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t icon_;
    bool selected_;
};

// A row of the sub-menu panel.
class SubMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    SubMenuRow(const QString& label, bool selected, QWidget* parent = nullptr);
    bool isSelectedRow() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
};

// "版本号 / v…": a tap shows the versions, a double tap clears the cache. The single tap waits for the double-click
// interval so that a double tap is not also taken as a tap.
class VersionLabel : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit VersionLabel(QWidget* parent = nullptr);
    bool tapPending() const { return tapTimer_.isActive(); }

signals:
    void tapped();
    void doubleTapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTimer tapTimer_;
    bool swallowRelease_ = false;
};

// The logo: the built-in image, or the image at appConfig "logo" (http or https only); tappable when "site_url"
// is set.
class RailLogo : public QLabel {
    Q_OBJECT
public:
    explicit RailLogo(QWidget* parent = nullptr);
    bool isBuiltIn() const { return builtIn_; }
    bool isTappable() const { return !siteUrl_.isEmpty(); }
    QString requestedAddress() const { return requested_; }
    static QPixmap builtInPixmap(int size);

signals:
    void imageLoaded();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

public:
    // Shows the configuration's logo and link as they are now; a new address loads once through the image cache.
    void follow();

private:
    bool builtIn_ = true;
    QString siteUrl_;
    QString requested_;
};

class SideNavigation : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit SideNavigation(Json menu, QWidget* parent = nullptr);

    // A new model from the page frame; the same model again changes nothing but the drawn state.
    void setMenu(Json menu);
    const Json& menu() const { return menu_; }
    // Redraws from the app-wide selection, appConfig and the signed-in administrator.
    void refresh();

    void selectRailEntry(int index);
    void selectSubMenuEntry(int index);
    void showVersionInfo();

    // Parts, for the page frame and tests.
    QWidget* rail() const { return rail_; }
    QWidget* subMenuPanel() const { return panel_; }
    QList<RailEntry*> railEntries() const;
    QList<SubMenuRow*> subMenuRows() const;
    IconButton* accountButton() const { return account_; }
    TextView* userAdminLink() const { return userAdmin_; }
    VersionLabel* versionLabel() const { return version_; }
    RailLogo* logo() const { return logo_; }

private:
    void buildRail();
    void buildSubMenuPanel();
    void buildAccountButton();
    void openEntry(const Json& entry);
    void openUserAdministration();

    Json menu_;
    Json railShape_;
    Json subShape_;
    int accountMode_ = -1;
    QWidget* rail_ = nullptr;
    QVBoxLayout* entries_ = nullptr;
    QVBoxLayout* accountBox_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelRows_ = nullptr;
    TextView* panelTitle_ = nullptr;
    IconButton* account_ = nullptr;
    TextView* userAdmin_ = nullptr;
    VersionLabel* version_ = nullptr;
    RailLogo* logo_ = nullptr;
};
