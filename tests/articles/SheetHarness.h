#pragma once
// What the article dialog tests share: a signed-in window with a plain page to own the dialogs, the answer
// table, waiting for a dialog, its loading and its result, the requests of one method, and a few taps.
#include "support/PageFixture.h"
#include "AnswerTable.h"
#include "AppLook.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QApplication>

#include <QPushButton>
#include <QtTest>

#include "support/JsonTestTypes.h"

using SheetResult = std::optional<Json>;

inline void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// The title of a question (confirmation or statement), or "".
inline QString questionTitle(DialogSheet* s)
{
    auto* t = s ? s->findChild<TextView*>("confirmTitle") : nullptr;
    return t ? t->text() : QString();
}

inline QPushButton* buttonIn(DialogSheet* s, const char* name) { return s ? s->findChild<QPushButton*>(name) : nullptr; }

struct SheetHarness {
    std::unique_ptr<signin::SignedIn> f;
    AnswerTable answers;
    QWidget* owner = nullptr;

    bool start()
    {
        f = std::make_unique<signin::SignedIn>();
        // Pictures show the application's look.
        if (!qEnvironmentVariableIsEmpty("ARTICLE_SHOTS_DIR"))
            qApp->setStyleSheet(st::applicationStyleSheet());
        answers.install(f->backend);
        auto* page = new signin::FramedPage;
        auto pushed = f->window->nav->pushPage(page);
        Q_UNUSED(pushed);
        owner = page;
        return QTest::qWaitFor([page] { return page->isVisible(); }, 10000);
    }
    void stop()
    {
        uitest::dismissOverlay();
        f.reset();
        answers.clear();
    }
    Preferences* prefs() const { return AppGlobals::appPreferences; }
    DialogSheet* top() const { return f->window->topSheet(); }
    template <typename D> D* sheet() const { return qobject_cast<D*>(top()); }
    // The dialog once it is on top and its loading form has gone.
    template <typename D> D* opened() const
    {
        if (!QTest::qWaitFor([this] { return sheet<D>() != nullptr; }, 10000))
            return nullptr;
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != "loading"; }, 10000))
            return nullptr;
        QTest::qWait(20);
        return sheet<D>();
    }
    static SheetResult resultOf(QCoro::Task<SheetResult>& task)
    {
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 10000))
            qFatal("dialog did not finish");
        return QCoro::waitFor(std::move(task));
    }
    QList<const TestBackend::Request*> all(const QByteArray& method) const
    {
        QList<const TestBackend::Request*> out;
        for (const auto& r : f->backend.requests)
            if (r.method() == method)
                out << &r;
        return out;
    }
    // With ARTICLE_SHOTS_DIR set, saves what the window shows (for looking at, not for checking).
    void shot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("ARTICLE_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(200);
        f->window->root->grab().save(dir + "/" + name + ".png");
    }
};
