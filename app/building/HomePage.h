#pragma once
// The page of "/". Each new home page runs the sign-in check; once the sign-in is ready it loads its three
// package lists, runs the update check and asks for the usage agreement. Its sections: "开始建站" (AI tile,
// one tile per basic package, random tile), "在线站包" (the first catalogue page) and "本地站包" (the packages
// the backend keeps, with the drop cell that imports a package file).
#include "shell/Page.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct SessionCheckState;
class DialogSheet;
class QScrollArea;
class QVariantAnimation;
class PackageTileGrid;
class DropZone;

class HomePage : public Page {
    Q_OBJECT
public:
    struct State {
        Json basicApps = Json::array();  // "app_list" of "app.basic.search"
        Json agentApps = Json::array();  // "app_list" of "app.agent.search", first page
        Json localPacks = Json::array(); // "app_pack_list" of "app.pack.search"
        bool dropHover = false;
    };

    // No map at all when the route table falls back to the home page for an unknown name.
    explicit HomePage(std::optional<Json> args, QWidget* parent = nullptr);
    const std::optional<Json>& args() const { return args_; }
    QString title() const override;

    const std::shared_ptr<SessionCheckState>& sessionCheck() const { return check_; }
    // True once the sign-in was ready and the package lists have loaded.
    bool isLoaded() const { return loaded_; }
    const State& state() const { return state_; }

    // The drop cell's action: one ".zvt.gz" file, main administrator only.
    QCoro::Task<> importDroppedPackage(QStringList paths);
    // The delete button of a local package cell: asks, then deletes and reloads.
    QCoro::Task<> confirmDeleteLocalPackage(Json entry);
    void openPackageHowTo();

    // Parts, for tests.
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* startSection() const { return startSection_; }
    QWidget* onlineSection() const { return onlineSection_; }
    QWidget* localSection() const { return localSection_; }
    PackageTileGrid* startGrid() const { return startGrid_; }
    PackageTileGrid* onlineGrid() const { return onlineGrid_; }
    PackageTileGrid* localGrid() const { return localGrid_; }
    DropZone* dropZone() const;
    // Whether the delayed scroll to the local section was started (it waits 1 s, then animates 1 s).
    bool scrollToLocalScheduled() const { return scrollScheduled_; }

protected:
    void render() override;

private:
    QCoro::Task<> start();
    QCoro::Task<bool> loadHomeLists();
    QCoro::Task<bool> reloadLocalPackages();
    QCoro::Task<std::optional<Json>> changeLocalPackages(QCoro::Task<Json> change);
    QCoro::Task<> deleteLocalPackage(Json entry, QPointer<DialogSheet> dialog);
    QCoro::Task<> checkAgreement();
    QCoro::Task<> scrollToLocalPackagesLater();
    void scrollToLocalPackages();
    void openInstall(const Json& record);
    QWidget* buildBody(QWidget*& content);

    std::optional<Json> args_;
    std::shared_ptr<SessionCheckState> check_;
    bool loaded_ = false;
    bool scrollScheduled_ = false;
    State state_;

    QScrollArea* scroll_ = nullptr;
    QWidget* startSection_ = nullptr;
    QWidget* onlineSection_ = nullptr;
    QWidget* localSection_ = nullptr;
    PackageTileGrid* startGrid_ = nullptr;
    PackageTileGrid* onlineGrid_ = nullptr;
    PackageTileGrid* localGrid_ = nullptr;
    QVariantAnimation* scrollAnim_ = nullptr;
};

// The usage agreement as Markdown.
QString usageAgreementText();
