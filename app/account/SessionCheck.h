#pragma once
// The sign-in check that every new home page runs ("admin.auth", repeated every 3 seconds until the backend
// answers), the update check after a complete start, and signing out. Closing the application is
// exitApplication() of WindowTitleBar.h: one exit path with a bounded wait for the backend.
#include "core/Json.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

// What the home page keeps for its check. The page holds it by shared pointer so a pending retry outlives
// nothing: once the page is gone the check stops at its next step.
struct SessionCheckState {
    QPointer<QWidget> page;
    int retryCount = 0;    // failed tries; reset by checkForUpdate
    bool started = false;  // startStatus "status" when the page was created
    bool retryDue = false; // set by handleSessionReply when the reply asks for another try
};

// The wait between two tries; tests shorten it.
std::chrono::milliseconds& sessionRetryDelay();

// Runs the check until it ends: true when the sign-in is ready (token, key and administrator stored), false when
// it ended otherwise (login page, fatal message, update dialog, sign-out) or the page went away while waiting.
// Its first try waits, bounded, for a backend that start-up is still launching (startup::untilBackendListens).
QCoro::Task<bool> startSessionCheck(std::shared_ptr<SessionCheckState> state);
// One reply: true only when the signed-in case succeeded; sets state.retryDue when another try is wanted.
QCoro::Task<bool> handleSessionReply(SessionCheckState& state, const Json& reply);
// The delay before the next try; false when the page is gone by then.
QCoro::Task<bool> retrySessionCheck(const std::shared_ptr<SessionCheckState>& state);

// The overlay's icon form that the application stays on (a tap does not close it).
void showFatalMessage(const QString& text);

// After the home page has loaded: offers a newer version at the first complete start of a run and at most every
// 300 seconds on later visits; marks the start complete and resets the retry counter at once, and completes when
// the offer (if one was made) is answered.
QCoro::Task<> checkForUpdate(SessionCheckState& state);
// newest and installed versions compared by their digits read as one number; false for anything unreadable.
bool isNewerVersion(const QString& latest, const QString& installed);
