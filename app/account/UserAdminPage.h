#pragma once
// "/setting/admin": the administrator accounts as tiles; add one, edit one's user name and password, or sign
// out. Only the main administrator (id 1) may use it: for anybody else the page loads nothing and offers only
// signing out.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class PageScaffold;
class QScrollArea;
class KeyedTileGrid;

class UserAdminPage : public Page {
    Q_OBJECT
public:
    explicit UserAdminPage(QWidget* parent = nullptr);
    QString title() const override;

    static bool mayManageUsers();

    QCoro::Task<bool> loadUsers();
    QCoro::Task<> editUser(Json record);
    QCoro::Task<> addUser();

    const Json& users() const { return state_.users; }
    const Json& newUserForm() const { return state_.newUserForm; }
    // The tiles, in list order (for tests).
    QList<QWidget*> tiles() const;

private:
    struct State {
        Json users = Json::array(); // the accounts of the last "admin.search"
        // What "添加用户" opens with: what was typed the last time.
        Json newUserForm = Json{{"id", 0}, {"username", ""}, {"password", ""}};
    };
    QCoro::Task<> open();
    void render() override;

    State state_;
    KeyedTileGrid* grid_ = nullptr;
};
