#pragma once
// Driving widgets as a user does (clicks, typing any text, CJK included, as key events, which QTest::keyClicks
// cannot do), finding them by object name, and waiting until a dialog's result has reached the page.
#include "core/Transport.h"
#include "ui/DialogLayer.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <utility>
#include <vector>

namespace uitest {

inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(w, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// A left click in the middle of the widget.
inline void click(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Replaces what an input holds as a user does: select all, Backspace, then the text as key events.
inline void typeInto(QWidget* input, const QString& text)
{
    QVERIFY(input);
    input->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(input))
        line->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        plain->selectAll();
    else if (auto* rich = qobject_cast<QTextEdit*>(input))
        rich->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    typeText(input, text);
}

inline void typeInto(FormTextField* field, const QString& text)
{
    QVERIFY(field);
    typeInto(field->input(), text);
}

// The same for a field emptied from code first (clear() says nothing of an edit), as forms do when they reset.
inline void type(FormTextField* field, const QString& text)
{
    QVERIFY(field);
    field->input()->setFocus();
    if (field->lineEdit())
        field->lineEdit()->clear();
    else
        field->textEdit()->clear();
    typeText(field->input(), text);
}

// The child of root with that object name, or null.
template <typename T = QWidget> T* named(QWidget* root, const char* name)
{
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The sheets open in the window's dialog layer.
inline int sheetCount()
{
    return DialogLayer::current() ? int(DialogLayer::current()->sheets().size()) : 0;
}

// Waits until no more than sheetsLeft sheets are open, then for the event-loop turn in which the coroutine that
// awaited the closed one resumes (a dialog's result reaches its caller through a zero timer, a turn after the
// sheet has left the layer), and runs what that turn posted. A "nothing changed" check after it looks late enough
// to see a change. False when the sheets did not close.
inline bool settle(int sheetsLeft = 0, int timeoutMs = 10000)
{
    const bool closed = QTest::qWaitFor([sheetsLeft] { return sheetCount() <= sheetsLeft; }, timeoutMs);
    bool turned = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&turned] { turned = true; });
    const bool ran = QTest::qWaitFor([&turned] { return turned; }, timeoutMs);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return closed && ran;
}

// Runs the event loop until no request to the backend waits for its reply, three turns in a row (a reply's
// handler may send the next request, a dialog's result reach its caller a turn later): what an action sent has
// reached the test backend, and its reply the page. A "nothing was sent" check after it looks late enough to see
// a request that went, however slow the machine. False when a request is still unanswered at the time-out.
inline bool settleRequests(int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (int quiet = 0; quiet < 3;) {
        bool turned = false;
        QObject turn; // drops the timer if the wait ends without it
        QTimer::singleShot(0, &turn, [&turned] { turned = true; });
        if (!QTest::qWaitFor([&turned] { return turned; }, int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        QCoreApplication::sendPostedEvents();
        quiet = transport::longestWaitMs() < 0 ? quiet + 1 : 0;
        if (quiet == 0 && deadline.hasExpired())
            return false;
    }
    return true;
}

// For what only time can show (a timer that must not fire again): watches for `happened` through a window
// longer than that timer's period, and fails at once if it does. True when it never held.
inline bool neverWithin(int windowMs, const std::function<bool()>& happened)
{
    return !QTest::qWaitFor(happened, windowMs);
}

// Dialog hooks start as the real dialogs. A test keeps a hook before it puts a fake in, and restore() (or the
// keeper going) gives the next test the real dialog back.
class HookKeeper {
public:
    template <typename Hook> void keep(Hook& hook)
    {
        undo_.push_back([&hook, kept = hook]() mutable { hook = std::move(kept); });
    }
    template <typename Hook, typename Fake> void fake(Hook& hook, Fake&& fake)
    {
        keep(hook);
        hook = std::forward<Fake>(fake);
    }
    void restore()
    {
        while (!undo_.empty()) {
            undo_.back()();
            undo_.pop_back();
        }
    }
    HookKeeper() = default;
    HookKeeper(const HookKeeper&) = delete;
    HookKeeper& operator=(const HookKeeper&) = delete;
    ~HookKeeper() { restore(); }

private:
    std::vector<std::function<void()>> undo_;
};

// Taps the overlay's message away and waits until its fade has finished.
inline bool dismissOverlay()
{
    if (!OverlayLayer::currentForm().isEmpty() && OverlayLayer::currentForm() != QLatin1String("loading")
        && OverlayLayer::current())
        QTest::mouseClick(OverlayLayer::current(), Qt::LeftButton);
    return QTest::qWaitFor([] { return !isOverlayShowing(); }, 3000);
}

// Scrolls the area to its end again and again, as a user reading down a long list would, until `done` holds
// (rows made as they come near the view). False on a time-out.
inline bool scrollToEndUntil(QAbstractScrollArea* area, const std::function<bool()>& done, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] {
        if (done())
            return true;
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        return false;
    }, timeoutMs);
}

} // namespace uitest
