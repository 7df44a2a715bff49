#pragma once
// What the article dialogs share about AI service accounts: usability, labels, the fixed model lists, masked
// secrets, and the remembered choices in the preferences ({"id", "name"} only: an account's keys never go there).
#include "core/Json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace aiaccounts {

// The deletion marker the account dialog closes with.
bool isDeletion(const std::optional<Json>& result);
// "status" 1: ready for use.
bool isUsable(const Json& account);
// "name", followed by " - " and "alias" when the alias is not empty.
QString labelOf(const Json& account);
// The account with its label under "title" (the provider "name" itself is never changed).
Json withTitle(Json account);
// The fixed models of a provider, {"id", "name"} each, in order; empty for a provider without a list.
Json modelsFor(const QString& name, const QString& type);
// A key or secret as the cards show it: fixed bullets, then at most its last 4 characters.
QString masked(const QString& secret);

// A preference holding a JSON map: fallback when it is unset, not JSON, or not a map.
Json storedMap(const QString& key, const Json& fallback);
// A preference holding plain text, or fallback when unset.
QString storedText(const QString& key, const QString& fallback = {});
// Remembers an account as {"id", "name"}.
void rememberAccount(const QString& key, const Json& account);

// The first record of the list with the id, or -1.
qsizetype indexOfId(const Json& list, std::int64_t id);

// An unusable account chosen in a picker goes to the account dialog first: closed there (nothing happens),
// deleted there, or saved (the record the backend gave back, usable or not). Closed after a refused save,
// entered holds what was typed; keepEntered puts it into the picker's entry so a second try starts from it.
struct Repair {
    enum Outcome { Closed, Deleted, Saved } outcome = Closed;
    Json record;
    Json entered;
};
QCoro::Task<Repair> repairAccount(QWidget* owner, const Json& account);
void keepEntered(Json& account, const Repair& repair);

// The option with the id picked from a dropdown's options (each with "title"), repaired first when unusable.
// The caller adopts options (a saved record replaced, a deleted one gone) once it knows it is still there.
struct OptionPick {
    bool picked = false;  // option is what the user now chose
    bool deleted = false; // the account was deleted in the account dialog
    Json option;
    Json options;
};
QCoro::Task<OptionPick> pickAccountOption(QWidget* owner, Json options, std::int64_t id);

// The backend's message of a refused reply, or a general one when it sent none.
QString failureText(const Json& reply);

// Deletes one entry of a script history under the loading overlay, a refusal shown as a toast. True once the
// backend has deleted it and owner is still there; the history pickers' delete action.
QCoro::Task<bool> deleteScriptHistoryEntry(QPointer<QObject> owner, QString id);
// The history pickers' label of an entry: every entry carries the history's kind as "name", so the "title" its
// caller built tells them apart.
QString scriptHistoryLabel(const Json& entry);

} // namespace aiaccounts
