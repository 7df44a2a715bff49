#pragma once
// "/setting/admin": the administrator accounts as tiles; add one, edit one's user name and password, or sign
// out. Only the main administrator (id 1) may use it: for anybody else the page loads nothing and offers only
// signing out.
#include "shell/Page.h"

#include <qcoro/qcorotask.h>

class PageScaffold;
class QScrollArea;
class UserTileGrid;

class UserAdminPage : public Page {
    Q_OBJECT
public:
    explicit UserAdminPage(QWidget* parent = nullptr);
    QString title() const override;

    static bool mayManageUsers();

    QCoro::Task<bool> loadUsers();
    QCoro::Task<> editUser(Json record);
    QCoro::Task<> addUser();

    const Json& users() const { return users_; }
    const Json& newUserForm() const { return newUserForm_; }
    // The tiles, in list order (for tests).
    QList<QWidget*> tiles() const;

private:
    QCoro::Task<> open();
    void redraw();

    Json users_ = Json::array();
    Json newUserForm_;
    UserTileGrid* grid_ = nullptr;
};
