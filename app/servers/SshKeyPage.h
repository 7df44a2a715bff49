#pragma once
// "/site/rsa": the RSA key pairs the backend keeps for SSH logins, as tiles; add one (imported or generated),
// edit one's name through the key pair dialog, delete one through its tile menu and the typed confirmation.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class EmptyPlaceholder;
class KeyedTileGrid;
class QScrollArea;

class SshKeyPage : public Page {
    Q_OBJECT
public:
    explicit SshKeyPage(QWidget* parent = nullptr);
    QString title() const override;

    struct State {
        Json keyPairs = Json::array(); // "ssh_list" in reply order, changed by add, edit and delete
    };
    const State& state() const { return state_; }
    // The tiles in list order (for tests).
    QList<QWidget*> tiles() const;

    QCoro::Task<> loadSshKeyPairs();
    QCoro::Task<> addSshKeyPair();
    QCoro::Task<> editSshKeyPair(qint64 id);
    QCoro::Task<> confirmDeleteSshKeyPair(qint64 id);
    QCoro::Task<> deleteSshKeyPair(qint64 id);

protected:
    void render() override;

private:
    QWidget* makeTile(const Json& record);

    State state_;
    EmptyPlaceholder* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KeyedTileGrid* grid_ = nullptr;
};
