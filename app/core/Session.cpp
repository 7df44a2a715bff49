/*
 * Changes the sign-in state and the configuration in AppGlobals and tells listeners about it. The
 * static functions hold no state of their own; the single Session object exists to emit changed().
 * Each change is finished before announce runs, so a slot that reads the state back sees the new
 * key and administrator together.
 */
#include "core/Session.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/ProtectedField.h"

Session& Session::instance()
{
    static Session* session = new Session; // lives for the process; never destroyed after QApplication
    return *session;
}

void Session::announce()
{
    emit instance().changed();
}

bool Session::acceptSignIn(const Json& reply, AdminRule rule)
{
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->setText(QStringLiteral("access_token"), qtextOf(reply, "access_token"));
    const Json* uniKey = json::find(reply, "uni_key");
    // The key is stored before the administrator is touched, so a failure leaves the old pair
    // intact. It is still announced.
    if (!uniKey || !storeSessionKey(*uniKey)) {
        announce();
        return false;
    }
    Json admin = mapOf(reply, "admin");
    if (rule == AdminRule::Replace) {
        // Ensures the stored record has an id: a reply without an administrator gives id 0.
        if (!json::has(admin, "id"))
            admin["id"] = 0;
        AppGlobals::currentAdmin = std::move(admin);
    } else if (intOf(admin, "id") > 0) {
        AppGlobals::currentAdmin = std::move(admin);
    }
    announce();
    return true;
}

void Session::signOut()
{
    AppGlobals::currentAdmin = Json{{"id", 0}};
    AppGlobals::sessionKey.clear();
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->remove(QStringLiteral("access_token"));
    AppGlobals::selectedMenuIndex = 0;
    AppGlobals::selectedSubMenuIndex = 0;
    announce();
}

// Unlike signOut, this leaves the selected menu entries where they are.
void Session::endSetup()
{
    AppGlobals::currentAdmin = Json{{"id", 0}};
    AppGlobals::sessionKey.clear();
    if (Preferences* prefs = AppGlobals::appPreferences)
        prefs->remove(QStringLiteral("access_token"));
    announce();
}

bool Session::isSignedIn()
{
    return !AppGlobals::sessionKey.isEmpty();
}

std::int64_t Session::administratorId()
{
    return intOf(AppGlobals::currentAdmin, "id");
}

bool Session::isMainAdministrator()
{
    // The id alone is not enough, as the record can name administrator 1 while no key is held.
    return administratorId() == 1 && isSignedIn();
}

bool Session::appConfigFlag(std::string_view key)
{
    const Json* v = json::find(AppGlobals::appConfig, key);
    // The text "true" and the number 1 both read as off.
    return v && v->is_boolean() && v->get<bool>();
}

bool Session::appConfigFlagUnlessFalse(std::string_view key)
{
    const Json* v = json::find(AppGlobals::appConfig, key);
    // An absent key, null or 0 reads as on.
    return !(v && v->is_boolean() && !v->get<bool>());
}

void Session::setAppConfig(const Json& config)
{
    // An equal configuration is not announced, sparing listeners a needless refresh.
    if (AppGlobals::appConfig == config)
        return;
    AppGlobals::appConfig = config;
    announce();
}
