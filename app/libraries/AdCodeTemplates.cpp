/*
 * Turns an ad record into the JavaScript that shows the ad, and checks file paths for replacement
 * codes. normalisedAdRecord brings a record into one fixed shape; generateAdScript reads its
 * "base" and "setup", picks a template, fills the placeholders with escaped inputs and writes the
 * result to "script". Placeholder names must be spelled alike in the templates and in the replace
 * calls, since an unmatched one would stay in the script as plain text. The same record with the
 * same draws gives the same script.
 */
#include "libraries/AdCodeTemplates.h"

#include <QRandomGenerator>
#include <QStringList>

namespace adcode {
namespace {

// Every placeholder but __side__ stands inside a double-quoted literal, which is what
// escapeJsString prepares text for; __side__ is a property name, so box.style.__side__ becomes
// box.style.left. The work waits for DOMContentLoaded because document.body must exist before the
// box can be appended.
const char* const kSidebar = R"JS(document.addEventListener("DOMContentLoaded", function () {
    var box = document.createElement("div");
    box.id = "__id__";
    box.style.position = "fixed";
    box.style.bottom = "20px";
    box.style.__side__ = "20px";
    box.style.boxSizing = "border-box";
    box.style.zIndex = "1000";
    box.style.display = "flex";
    box.style.flexDirection = "column";
    box.style.justifyContent = "space-between";

    var img = document.createElement("img");
    img.src = "__image__";
    img.style.width = "100%";
    img.style.height = "auto";
    img.style.borderRadius = "5px";
    img.onclick = function () {
        window.open("__link__", "_blank");
    };

    var content = document.createElement("div");
    content.className = "ad-content";
    content.style.textAlign = "center";
    content.style.fontSize = "14px";
    content.style.color = "#333";
    img.style.cursor = "pointer";
    img.title = "__text__";
    content.onclick = function () {
        window.open("__link__", "_blank");
    };

    var closeBtn = document.createElement("div");
    closeBtn.className = "close-btn";
    closeBtn.style.textAlign = "right";
    closeBtn.style.cursor = "pointer";
    closeBtn.style.color = "#999";
    closeBtn.style.fontSize = "16px";
    closeBtn.textContent = "close";
    closeBtn.onclick = function () {
        box.style.display = "none";
    };

    box.appendChild(img);
    box.appendChild(content);
    box.appendChild(closeBtn);
    document.body.appendChild(box);
});
)JS";

// The inputs enter only as arguments of the two createAd calls, the left ad taking the
// placeholders ending in 0 and the right ad those ending in 1. Each ad is centred by top 50% and a
// shift up of half its own height: 400px high in a 1000px window, it starts at 500 - 200 = 300px.
// Its close button hides that ad alone.
const char* const kAdCodeTemplatesCouplet = R"JS(document.addEventListener("DOMContentLoaded", function () {
    createAd("left", "__id0__", "__link0__", "__image0__", "__text0__");
    createAd("right", "__id1__", "__link1__", "__image1__", "__text1__");
});

function createAd(position, id, link, image, tip) {
    var ad = document.createElement("div");
    ad.id = id;

    var a = document.createElement("a");
    a.href = link;
    a.target = "_blank";
    a.title = tip;
    var img = document.createElement("img");
    img.src = image;
    img.alt = tip;
    a.appendChild(img);

    var closeBtn = document.createElement("span");
    closeBtn.textContent = "close";
    closeBtn.style.display = "block";
    closeBtn.style.textAlign = "center";
    closeBtn.style.marginTop = "0px";
    closeBtn.style.cursor = "pointer";
    closeBtn.onclick = function () {
        ad.style.display = "none";
    };

    ad.appendChild(a);
    ad.appendChild(closeBtn);
    document.body.appendChild(ad);

    if (position === "left") {
        ad.style.position = "fixed";
        ad.style.left = "0";
        ad.style.top = "50%";
        ad.style.transform = "translateY(-50%)";
    } else if (position === "right") {
        ad.style.position = "fixed";
        ad.style.right = "0";
        ad.style.top = "50%";
        ad.style.transform = "translateY(-50%)";
    }
}
)JS";

// A list that is too short, or an element that gives no text, yields an empty string, so callers
// need no bounds check of their own for index 0 or 1.
QString entry(const Json& setup, const char* key, int index)
{
    const Json list = listOf(setup, key);
    if (index < int(list.size()))
        if (auto t = json::toText(list[index]))
            return json::q(*t);
    return {};
}

// The result has exactly two entries whatever the stored length: a list holding just "a" becomes
// "a" and "", and a third entry is dropped.
Json pairOf(const Json& setup, const char* key)
{
    return Json::array({json::s(entry(setup, key, 0)), json::s(entry(setup, key, 1))});
}

} // namespace

RandomSource defaultRandom()
{
    return [] { return int(QRandomGenerator::global()->bounded(999)); };
}

QString escapeJsString(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '<': out += QStringLiteral("\\x3C"); break;
        case 0x2028: out += QStringLiteral("\\u2028"); break;
        case 0x2029: out += QStringLiteral("\\u2029"); break;
        default: out += c;
        }
    }
    return out;
}

// These names must stay the same as the ones generateAdScript branches on.
bool isAdType(const std::string& base)
{
    return base == "左侧栏广告" || base == "右侧栏广告" || base == "对联广告";
}

void generateAdScript(Json& record, const RandomSource& random)
{
    if (!record.is_object())
        record = Json::object();
    const std::string base = textOf(record, "base");
    // A copy of the inputs, which the input lambda refers to until the script is finished.
    const Json setup = mapOf(record, "setup");
    auto input = [&setup](const char* key, int i) { return escapeJsString(entry(setup, key, i)); };
    // An empty random source counts as a draw of 0, giving ids such as left-ad-0.
    auto draw = [&random] { return QString::number(random ? random() : 0); };
    QString script;
    if (base == "左侧栏广告" || base == "右侧栏广告") {
        const bool left = base == "左侧栏广告";
        script = QString::fromUtf8(kSidebar);
        // replace() changes every occurrence, which __link__ relies on: it stands in the click
        // handlers of both the image and the content.
        script.replace(QStringLiteral("__side__"), left ? QStringLiteral("left") : QStringLiteral("right"));
        // One after another over the whole script, as the inputs arrive.
        script.replace(QStringLiteral("__id__"), (left ? QStringLiteral("left-ad-") : QStringLiteral("right-ad-")) + draw());
        script.replace(QStringLiteral("__image__"), input("image", 0));
        script.replace(QStringLiteral("__text__"), input("text", 0));
        script.replace(QStringLiteral("__link__"), input("link", 0));
    } else if (base == "对联广告") {
        // Two draws are made, the left id first, so a fixed source must supply them in that order.
        // Equal draws still give different ids, because the prefixes differ: left-ad-7 and
        // right-ad-7.
        script = QString::fromUtf8(kAdCodeTemplatesCouplet);
        script.replace(QStringLiteral("__id0__"), QStringLiteral("left-ad-") + draw());
        script.replace(QStringLiteral("__image0__"), input("image", 0));
        script.replace(QStringLiteral("__text0__"), input("text", 0));
        script.replace(QStringLiteral("__link0__"), input("link", 0));
        script.replace(QStringLiteral("__id1__"), QStringLiteral("right-ad-") + draw());
        script.replace(QStringLiteral("__image1__"), input("image", 1));
        script.replace(QStringLiteral("__text1__"), input("text", 1));
        script.replace(QStringLiteral("__link1__"), input("link", 1));
    }
    // Written in every case, so a record of another type loses the script it had.
    record["script"] = json::s(script);
}

std::optional<QString> checkReplaceFilePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("文件路径必须以/开头");
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\'))
            return QStringLiteral("文件路径不能包含\\或控制字符");
    // Refuses two dots anywhere, not just as a whole segment: "/a..b.js" is turned down as well as
    // "/../a.js".
    if (path.contains(QStringLiteral("..")))
        return QStringLiteral("文件路径不能包含..");
    // mid(1) drops the leading slash, which would otherwise yield an empty first segment.
    // "/js//a.js" splits into "js", "" and "a.js" and is refused; so are "/" alone and a path with
    // a trailing slash.
    for (const QString& segment : path.mid(1).split(QLatin1Char('/')))
        if (segment.isEmpty())
            return QStringLiteral("文件路径不能包含空的目录名");
    return std::nullopt;
}

Json normalisedAdRecord(const Json& record)
{
    Json r = record.is_object() ? record : Json::object();
    Json setup = Json::object();
    if (const Json* s = json::find(r, "setup")) {
        if (s->is_object())
            setup = *s;
        else if (s->is_string())
            if (std::optional<Json> parsed = json::parse(s->get<std::string>()); parsed && parsed->is_object())
                setup = *parsed;
    }
    // Built anew, so "setup" keeps just these four keys, while other top-level keys of the record
    // survive in r.
    Json fixed = Json::object();
    fixed["text"] = pairOf(setup, "text");
    fixed["image"] = pairOf(setup, "image");
    fixed["link"] = pairOf(setup, "link");
    fixed["file"] = textOf(setup, "file");
    r["id"] = intOf(r, "id");
    r["base"] = textOf(r, "base");
    r["setup"] = fixed;
    r["script"] = textOf(r, "script");
    return r;
}

} // namespace adcode
