#pragma once
// The frame every page puts around its content: the side navigation at the left, then the content area with an
// optional header (title and actions, a handle for moving the window), the body, the drawn title bar over the
// top, a floating back button and an optional bottom bar.
#include "ui/SheetFree.h"
#include "core/Json.h"

#include <QAbstractButton>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <optional>

class SideNavigation;
class TextView;
class WindowTitleBar;
class QHBoxLayout;
class QVBoxLayout;

struct PageScaffoldOptions {
    std::optional<QString> title;
    std::optional<QList<QWidget*>> actions; // with title, decides whether a header exists
    QWidget* bottomBar = nullptr;
    bool hideBackButton = false;
    std::optional<Json> popResult;          // what the back button hands to the page below (null when absent)
    std::optional<QMargins> bodyPadding;
};

// The floating back button: dark 47-px circle on pages of "开始", a plain 60-px icon button elsewhere.
class ScaffoldBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScaffoldBackButton(bool dark, QWidget* parent = nullptr);
    bool isDark() const { return dark_; }
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dark_;
};

class PageScaffold : public SheetFree<QWidget> {
    Q_OBJECT
public:
    PageScaffold(QWidget* body, PageScaffoldOptions options = {}, QWidget* parent = nullptr);

    // The page's redraw: the menu model and the header are built again from the current configuration and the
    // navigator. Runs by itself each time the page is shown.
    void rebuild();
    void setTitle(const QString& title);
    void setPopResult(std::optional<Json> result) { options_.popResult = std::move(result); }

    // State.
    const Json& menuModel() const { return menuModel_; }
    QList<QWidget*> headerItems() const;
    bool canPop() const { return canPop_; }

    // Parts.
    SideNavigation* navigation() const { return nav_; }
    QWidget* contentArea() const { return content_; }
    QWidget* header() const { return headerBar_; }
    TextView* titleView() const { return titleView_; }
    WindowTitleBar* titleBar() const { return titleBar_; }
    ScaffoldBackButton* backButton() const { return back_; }
    QWidget* bottomBar() const { return options_.bottomBar; }
    QWidget* body() const { return body_; }

    // Closes the page with the page result, when the navigator can still pop at the moment of the tap.
    void goBack();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenuModelInto();
    void buildPageHeader();
    void buildBackButton();
    void placeLayers();
    bool navigatorCanPopThisPage() const;

    PageScaffoldOptions options_;
    Json menuModel_;
    bool canPop_ = false;
    bool hasHeader_ = false;

    SideNavigation* nav_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* headerBar_ = nullptr;
    QWidget* backGap_ = nullptr;
    TextView* titleView_ = nullptr;
    QList<QWidget*> headerPieces_;
    QWidget* body_ = nullptr;
    WindowTitleBar* titleBar_ = nullptr;
    ScaffoldBackButton* back_ = nullptr;
};
