#pragma once
// The application's process-wide state. Every field lives for the whole run and is used on the UI thread only.
#include "core/Json.h"

#include <QString>

class Preferences;

struct AppGlobals {
    static Json appConfig;              // the "config" of the last "api.init" reply; empty until then
    static Preferences* appPreferences; // set by loadPreferences before any view exists
    static Json currentAdmin;           // {"id": 0} while nobody is signed in
    static Json startStatus;            // {"status": bool, "time": seconds since the epoch}
    static QString sessionKey;          // the per-sign-in key, "" when signed out
    static QString startErrorText;      // set when the backend library could not be started
    static QString backendBaseUrl;      // "http://127.0.0.1:16898"
    static const QString appVersion;    // "26.06.03"
    static QString latestVersion;
    static int selectedMenuIndex;
    static int selectedSubMenuIndex;

    // Puts every field back to its initial value (tests, and a fresh start).
    static void reset();
};
