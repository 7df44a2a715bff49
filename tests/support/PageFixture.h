#pragma once
// The fixture every page test starts from: a window like the application's (navigator, dialog layer, overlay),
// a scripted test backend, a fresh preferences store, a signed-in main administrator, and a helper that opens a
// route and waits for its loading to end. Also sign-in replies sealed as the backend seals them, and a URL
// launcher that only records.
#include "AppRoutes.h"
#include "core/AppGlobals.h"
#include "core/Session.h"
#include "core/Crypto.h"
#include "core/Platform.h"
#include "core/ProtectedField.h"
#include "ui/DialogLayer.h"
#include "shell/Navigator.h"
#include "ui/Overlay.h"
#include "shell/Page.h"
#include "shell/PageScaffold.h"
#include "shell/SideNavigation.h"
#include "support/TestBackend.h"
#include "support/TestEnv.h"
#include "support/UiTestUtil.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace signin {

struct RecordingLauncher : platform::UrlLauncher {
    QList<QUrl> launched;
    bool launch(const QUrl& url) override
    {
        launched << url;
        return true;
    }
};

struct Window {
    std::unique_ptr<QWidget> root;
    Navigator* nav = nullptr;
    DialogLayer* dialogs = nullptr;
    OverlayLayer* overlay = nullptr;

    explicit Window(QSize size = QSize(1024, 750))
    {
        root = std::make_unique<QWidget>();
        root->resize(size);
        auto* lay = new QVBoxLayout(root.get());
        lay->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(root.get(), routes::build);
        lay->addWidget(nav);
        dialogs = new DialogLayer(root.get());
        overlay = new OverlayLayer(root.get());
        overlay->setReachableTopStrip(25);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            qWarning("test window was not exposed");
    }
    ~Window()
    {
        uitest::dismissOverlay();
        root.reset();
    }
    Page* top() const { return nav->top(); }
    template <typename P> P* topAs() const { return qobject_cast<P*>(nav->top()); }
    DialogSheet* topSheet() const
    {
        return dialogs->sheets().isEmpty() ? nullptr : dialogs->sheets().last();
    }
};

// Signed in as the main administrator against a test backend, in a fresh window.
struct SignedIn {
    TestBackend backend;
    testenv::Session session{backend.baseUrl()};
    QString key = crypto::randomHex(32);
    std::unique_ptr<Window> window;

    explicit SignedIn(const Json& config = Json{{"open_article", true}, {"open_product", true}},
                      Json admin = Json{{"id", 1}, {"username", "root"}})
    {
        AppGlobals::appConfig = config;
        AppGlobals::sessionKey = key;
        AppGlobals::currentAdmin = std::move(admin);
        Session::announce();
        window = std::make_unique<Window>();
    }
    ~SignedIn() { window.reset(); }

    // Opens the route on a fresh stack; the page once it is shown and its loading form has closed (a message
    // that took the loading form's place stays), or nullptr.
    template <typename P = Page> P* open(const QString& route, std::optional<Json> args = std::nullopt)
    {
        window->nav->pushAndClear(route, std::move(args));
        auto* page = window->topAs<P>();
        if (!page || !QTest::qWaitFor([page] { return page->isVisible(); }, 3000))
            return nullptr;
        if (!QTest::qWaitFor([] { return OverlayLayer::currentForm() != QLatin1String("loading"); }, 5000))
            return nullptr;
        return page;
    }
};

// A page framed by the scaffold, as every real page is.
class FramedPage : public Page {
public:
    explicit FramedPage(PageScaffoldOptions options = {}, QWidget* bodyWidget = nullptr)
    {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        body = bodyWidget ? bodyWidget : new QWidget;
        body->setObjectName(QStringLiteral("testBody"));
        scaffold = new PageScaffold(body, std::move(options), this);
        lay->addWidget(scaffold);
    }
    QString title() const override { return QStringLiteral("framed"); }
    SideNavigation* nav() const { return scaffold->navigation(); }
    PageScaffold* scaffold = nullptr;
    QWidget* body = nullptr;
};

// Seals text as the backend seals its protected fields.
inline std::string seal(const QString& clear, const QString& key = sharedBackendKey())
{
    return crypto::protectField(clear, key).toStdString();
}

// A "uni_key" whose second part is sessionKey.
inline std::string uniKeyFor(const QString& sessionKey)
{
    return seal(QStringLiteral("u_") + sessionKey + QStringLiteral("_2_3_4_5"));
}

// The reply of "admin.auth" / "admin.login" with its protected "data".
inline Json sealedReply(const Json& inner)
{
    Json r = Json::object();
    r["code"] = 0;
    r["data"] = seal(QString::fromStdString(json::dump(inner)));
    return r;
}

inline Json authReply(int status, const Json& admin, const QString& sessionKey, const char* version = "26.06.03")
{
    Json inner = Json::object();
    inner["version"] = version;
    inner["status"] = status;
    inner["access_token"] = "token-" + sessionKey.left(6).toStdString();
    inner["uni_key"] = uniKeyFor(sessionKey);
    inner["admin"] = admin;
    return sealedReply(inner);
}

inline Json admin(int id, const char* name = "root")
{
    Json a = Json::object();
    a["id"] = id;
    a["username"] = name;
    return a;
}

inline Json failure(int code, const char* msg)
{
    Json r = Json::object();
    r["code"] = code;
    r["msg"] = msg;
    return r;
}

} // namespace signin
