#pragma once
// The page of "/". Each new home page runs the sign-in check; once the sign-in is ready it loads its package
// lists and runs the update check. The package sections themselves come later; for now the body is a
// placeholder inside the page frame.
#include "shell/Page.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct SessionCheckState;
class PageScaffold;

class HomePage : public Page {
    Q_OBJECT
public:
    // No map at all when the route table falls back to the home page for an unknown name.
    explicit HomePage(std::optional<Json> args, QWidget* parent = nullptr);
    const std::optional<Json>& args() const { return args_; }
    QString title() const override;

    const std::shared_ptr<SessionCheckState>& sessionCheck() const { return check_; }
    // True once the sign-in was ready and the package lists have loaded.
    bool isLoaded() const { return loaded_; }

private:
    QCoro::Task<> start();

    std::optional<Json> args_;
    std::shared_ptr<SessionCheckState> check_;
    bool loaded_ = false;
    Json basicApps_, agentApps_, packs_;
};
