#pragma once
// Who is signed in and what the configuration enables. Pages read these through Session instead of writing
// AppGlobals themselves; every change is announced, so each page frame follows it at once (a frame built before
// the sign-in check or "api.init" ended shows the new state, not the one it was built with).
#include "core/Json.h"

#include <QObject>
#include <QString>

class Session : public QObject {
    Q_OBJECT
public:
    static Session& instance();

    // How a sign-in reply's "admin" is taken: the sign-in check keeps the current administrator unless the reply
    // names one (id > 0); the login page takes the reply's record as it is (id 0 when it has none).
    enum class AdminRule { KeepUnlessNamed, Replace };
    // Stores "access_token" in the preferences, the per-sign-in key from "uni_key" and the administrator. False
    // when the key is unusable: the token is stored then, the key and the administrator stay as they were.
    static bool acceptSignIn(const Json& reply, AdminRule rule);
    // Forgets the administrator, the sign-in key and the stored token; the selection goes back to the first entry.
    static void signOut();
    // The first-run set-up is over: its key and administrator are dropped, so nothing leads on before a sign-in.
    static void endSetup();

    static bool isSignedIn(); // a sign-in key is held
    static bool isMainAdministrator(); // administrator 1 with a sign-in key
    static std::int64_t administratorId();
    // A strict boolean of the configuration: true only for the JSON value true.
    static bool appConfigFlag(std::string_view key);
    // A configuration flag that is on unless the configuration holds the JSON value false.
    static bool appConfigFlagUnlessFalse(std::string_view key);
    static void setAppConfig(const Json& config);

    // For code that changed AppGlobals by other means (tests, a fresh start).
    static void announce();

signals:
    void changed();

private:
    Session() = default;
};
