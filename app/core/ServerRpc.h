#pragma once
// Wrappers of the server, control panel, SSH key pair and CDN account methods.
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcHostSearch(Json args = {});       // keyword (one field, empty text when none)
QCoro::Task<Json> rpcHostGet(Json args);               // host_id
// Sends the caller's server record whole, "host.update" when it has an id above 0, otherwise "host.add"
// after the local checks; "method" (and "fail2ban_status" on add) are written into the record.
QCoro::Task<Json> rpcHostAddOrUpdate(Json& record);
QCoro::Task<Json> rpcHostDelete(Json args);            // host_id
QCoro::Task<Json> rpcHostConfigSet(Json args);         // host_id, fail2ban (map, sent as JSON text)
QCoro::Task<Json> rpcHostBtDefaultGet(Json args);      // host_id, type
QCoro::Task<Json> rpcHostBtDefaultSet(Json args);      // host_id, panel_url, username, password
QCoro::Task<Json> rpcBtAccountSave(Json args);         // username, password
QCoro::Task<Json> rpcBtAccountCheck(Json args);        // username, password
QCoro::Task<Json> rpcHostBtBind(Json args);            // host_id, username, password
QCoro::Task<Json> rpcHostWebSearch(Json args);         // host_id, page, keyword
QCoro::Task<Json> rpcHostFileSearch(Json args);        // host_id, path, refresh
QCoro::Task<Json> rpcSshSearch();
// Sends the caller's key pair record whole: "ssh.update" (with "ssh_id" = "id") or "ssh.add" after the checks.
QCoro::Task<Json> rpcSshAddOrUpdate(Json& record);
QCoro::Task<Json> rpcSshDelete(Json args);             // ssh_id
QCoro::Task<Json> rpcRsaMake();
QCoro::Task<Json> rpcCdnAccountSearch();               // every provider's accounts
QCoro::Task<Json> rpcCdnAccountGet(Json args);         // id
QCoro::Task<Json> rpcCdnAccountSave(Json args);        // id (0: new), base, name, api (map, sent as JSON text)
QCoro::Task<Json> rpcCdnAccountDelete(Json args);      // id
