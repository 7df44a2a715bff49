// The AI service picker of site generation with made-up accounts, for looking at it (not a test):
// ai_picker_gallery [picker|setup|openapi]. The replies come from a scripted test backend on a loopback port.
#include "articles/AiAccountEditDialog.h"
#include "building/AiServicePickerDialog.h"
#include "shell/AppRoot.h"
#include "support/PageFixture.h"

#include <QApplication>
#include <QTimer>

namespace {

// Shows the AI service picker or the account dialog over a page in a signed-in test window, fed
// with five invented accounts. main prepares the application and the isolated environment, scripts
// the account reply, pushes the owner page and then opens the dialog the scene asks for. The reply
// must be scripted before the dialog opens, since the dialog may ask for it at once.
Json account(int id, const char* name, const char* key, const char* alias, const char* model)
{
    // The status follows from the key: an empty key gives 0, any other 1.
    return Json{{"id", id},       {"name", name},           {"type", "web"},
                {"alias", alias}, {"status", *key ? 1 : 0}, {"api", Json{{"API_KEY", key}, {"MODEL", model}}}};
}

Json accounts()
{
    // This account alone has a BASE_URL. It must stay at index 4, where the openapi scene picks
    // it.
    Json open = account(5, "OpenApi", "", "", "");
    open["api"]["BASE_URL"] = "";
    return Json::array({account(1, "DeepSeek", "sk-3f9a0c1d2e4b5a6f7788", "", "deepseek-chat"),
                        account(2, "通义千问", "sk-q-7d1e2f3a4b5c6d7e8f90", "主账号", "qwen-max"),
                        account(3, "DeepSeek", "", "", "deepseek-reasoner"),
                        account(4, "通义千问", "sk-short", "很长很长很长很长很长很长的一个别名", "qwen-plus"), open});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppRoot::setupApplication();
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("picker");
    testenv::isolate();
    signin::SignedIn f;
    f.window->root->resize(1100, 720);
    f.window->root->move(0, 0);
    f.backend.script("api.account.search", Json{{"code", 0}, {"account_list", accounts()}});
    auto* owner = new signin::FramedPage;
    auto pushed = f.window->nav->pushPage(owner);
    Q_UNUSED(pushed);
    // Declared outside the branches so that the task object lives until main returns.
    std::optional<QCoro::Task<std::optional<Json>>> dialog;
    if (scene == "openapi")
        dialog.emplace(showAiAccountDialog(owner, accounts()[4]));
    else
        dialog.emplace(showAiServicePicker(owner, Json::array({2, 1})));
    // The delay gives the dialog time to appear. With owner as context, the click is dropped if
    // the page is gone by then.
    if (scene == "setup")
        QTimer::singleShot(800, owner, [owner] {
            // Hidden covers are skipped, and one click is enough.
            for (QWidget* cover : owner->window()->findChildren<QWidget*>("setUpCover"))
                if (cover->isVisible()) {
                    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
                    break;
                }
        });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
