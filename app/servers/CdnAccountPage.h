#pragma once
// "/site/cdn": the Cloudflare accounts the backend keeps for CDN acceleration and HTTPS certificates, as tiles;
// add one, edit one, or delete it from its editor.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class KeyedTileGrid;
class QScrollArea;

class CdnAccountPage : public Page {
    Q_OBJECT
public:
    explicit CdnAccountPage(QWidget* parent = nullptr);
    QString title() const override;

    struct State {
        Json accounts = Json::array(); // "account_list" in reply order, changed by add, edit and delete
    };
    const State& state() const { return state_; }
    QList<QWidget*> tiles() const;

    QCoro::Task<> loadCdnAccounts();
    QCoro::Task<> addCdnAccount();
    QCoro::Task<> editCdnAccount(qint64 id);

protected:
    void render() override;

private:
    QWidget* makeTile(const Json& record);
    // Opens the editor (for the record of id, or a new account) and applies its result to the list.
    QCoro::Task<> showCdnAccountEditor(qint64 id);

    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedTileGrid* grid_ = nullptr;
};
