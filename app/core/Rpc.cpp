/*
 * Builds backend requests from a caller's map and a list of notation strings, sends them and
 * decodes the replies. For call, uploadsOf first checks the file parts and buildRequest then fills
 * the fields; both parse the notation with parseNotation and read values through lookup. sendWhole
 * skips the notation and sends the caller's map as it stands. These paths meet in send, while
 * localFailure and ready produce a reply without the network.
 */
#include "core/Rpc.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace rpc {
namespace {

// Valid JSON keeps its type, so "0" becomes a number and "false" a boolean; text that does not
// parse, such as "abc", becomes a string.
Json literal(std::string_view text)
{
    if (auto v = json::parse(text))
        return *v;
    return Json(std::string(text));
}

struct Notation {
    std::string name;   // field name sent
    std::string source; // key read from the caller's map
    enum Kind { Plain, Constant, Default, List, JsonText, Map, Split, SplitAlways, Reversed, WhenTrue, File };
    Kind kind = Plain;
    Json value; // constant or default
};

// The source is cut off first, so "<-" combines with each form: "ids[]<-sel.ids" gives the name
// "ids", the source "sel.ids" and the kind List. "=" is tested next, ahead of the suffixes, so
// "a=b?" is the constant "b?" and not a WhenTrue field.
Notation parseNotation(std::string_view n)
{
    Notation out;
    if (auto arrow = n.find("<-"); arrow != std::string_view::npos) {
        out.source = std::string(n.substr(arrow + 2));
        n = n.substr(0, arrow);
    }
    // Without an arrow the value is read under the name that is sent, which is known only once the
    // suffix is gone.
    auto setName = [&](std::string_view name) {
        out.name = std::string(name);
        if (out.source.empty())
            out.source = out.name;
    };
    if (auto eq = n.find('='); eq != std::string_view::npos) {
        out.kind = Notation::Constant;
        out.value = literal(n.substr(eq + 1));
        setName(n.substr(0, eq));
    } else if (n.size() > 2 && n.back() == ')' && n.find('(') != std::string_view::npos) {
        auto open = n.find('(');
        out.kind = Notation::Default;
        // Drops both parentheses: in "id(0)" the opening one is at 2 and the size is 5, so one
        // character from position 3 is taken, "0".
        out.value = literal(n.substr(open + 1, n.size() - open - 2));
        std::string_view name = n.substr(0, open);
        if (name.ends_with("[]")) {
            out.kind = Notation::List; // a list with a default
            name.remove_suffix(2);
        }
        setName(name);
    } else if (n.ends_with("[reversed]")) {
        out.kind = Notation::Reversed;
        // The number cut off here and in the branches below is the length of the suffix just
        // matched; change both together.
        setName(n.substr(0, n.size() - 10));
    } else if (n.ends_with("?")) {
        out.kind = Notation::WhenTrue;
        setName(n.substr(0, n.size() - 1));
    } else if (n.ends_with("@")) {
        out.kind = Notation::File;
        setName(n.substr(0, n.size() - 1));
    } else if (n.ends_with("~!")) {
        out.kind = Notation::SplitAlways;
        setName(n.substr(0, n.size() - 2));
    } else if (n.ends_with("~")) {
        out.kind = Notation::Split;
        setName(n.substr(0, n.size() - 1));
    } else if (n.ends_with("{json}")) {
        out.kind = Notation::JsonText;
        setName(n.substr(0, n.size() - 6));
    } else if (n.ends_with("[key]")) {
        out.kind = Notation::Map;
        setName(n.substr(0, n.size() - 5));
    } else if (n.ends_with("[]")) {
        out.kind = Notation::List;
        setName(n.substr(0, n.size() - 2));
    } else {
        setName(n);
    }
    return out;
}

// The caller's value for a notation: the key itself, or else a dotted path into nested maps.
const Json* lookup(const Json& args, const std::string& source)
{
    // The whole source is tried as a key first, so an entry named "a.b" wins over b inside a.
    if (const Json* v = json::find(args, source))
        return v;
    const Json* at = &args;
    std::size_t start = 0;
    // Walks one map per segment: "a.b.c" enters a, then b, and looks up c there. A missing step
    // makes the pointer null and ends the loop.
    while (at) {
        const auto dot = source.find('.', start);
        // No dot is left, so this is the last segment; start is still 0 when the source has no dot
        // at all, and that key was already tried above.
        if (dot == std::string::npos)
            return start == 0 ? nullptr : json::find(*at, std::string_view(source).substr(start));
        at = json::find(*at, std::string_view(source).substr(start, dot - start));
        start = dot + 1;
    }
    return nullptr;
}

// A scalar becomes a list of one; null and maps have no items to give and become an empty list.
Json asList(const Json& v)
{
    if (v.is_array())
        return v;
    if (v.is_null() || v.is_object())
        return Json::array();
    return Json::array({v});
}

} // namespace

// "a  b" gives "a", "" and "b". An empty text gives one empty piece, not an empty list, which is
// why buildRequest tests for empty text before calling this.
Json splitKeywords(const std::string& text)
{
    Json out = Json::array();
    std::size_t start = 0;
    while (true) {
        auto sp = text.find(' ', start);
        out.push_back(text.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos)
            break;
        start = sp + 1;
    }
    return out;
}

Json buildRequest(std::string_view method, const Json& args, Params notation)
{
    Json req = Json::object();
    req["method"] = std::string(method);
    for (std::string_view n : notation) {
        const Notation p = parseNotation(n);
        const Json* given = lookup(args, p.source);
        switch (p.kind) {
        case Notation::Plain:
        case Notation::Map:
            // Every parameter of the row is sent; one the caller leaves out goes as an empty field.
            req[p.name] = given ? *given : Json();
            break;
        case Notation::Constant:
            req[p.name] = p.value;
            break;
        case Notation::Default:
            // An explicit null counts as not given, but 0, false and an empty text are kept: with
            // "id(0)", null sends 0 and "" sends "".
            req[p.name] = given && !given->is_null() ? *given : p.value;
            break;
        case Notation::List:
            // An empty list is a given value and keeps the default out. Null and maps count as
            // none, so they take the default, or add no key when there is none.
            if (given && given->is_array())
                req[p.name] = *given;
            else if (given && !given->is_null() && !given->is_object())
                req[p.name] = Json::array({*given});
            else if (p.value.is_array()) // the default, when the caller gives none
                req[p.name] = p.value;
            break;
        case Notation::Reversed:
            if (given) {
                // Works on a copy, as the caller's map is const: [1, 2, 3] is sent as [3, 2, 1].
                Json list = asList(*given);
                std::reverse(list.begin(), list.end());
                req[p.name] = std::move(list);
            }
            break;
        case Notation::WhenTrue:
            // A value that cannot be read as a boolean counts as false, so the key is left out,
            // never sent as false.
            if (given && json::toBool(*given).value_or(false))
                req[p.name] = true;
            break;
        case Notation::File:
            break; // sent apart from the map: see uploadsOf
        case Notation::JsonText:
            if (!given)
                req[p.name] = Json();
            else
                req[p.name] = given->is_string() ? *given : Json(json::dump(*given));
            break;
        case Notation::Split:
        case Notation::SplitAlways: {
            if (given && given->is_array()) {
                // Already split by the caller; an empty list still counts as an empty text.
                if (!given->empty())
                    req[p.name] = *given;
                else if (p.kind == Notation::SplitAlways)
                    req[p.name] = "";
                break;
            }
            // A value with no text form is treated like an empty text: Split then adds no key,
            // SplitAlways an empty field.
            std::string text = given ? json::toText(*given).value_or("") : std::string();
            if (!text.empty())
                req[p.name] = splitKeywords(text);
            else if (p.kind == Notation::SplitAlways)
                req[p.name] = "";
            break;
        }
        }
    }
    return req;
}

// Returns an empty list when the notation names no files; nullopt means failure was filled in for
// the first unusable path. An absent value gives an empty path and fails too.
static std::optional<transport::Uploads> uploadsOf(const Json& args, Params notation, Json* failure)
{
    transport::Uploads out;
    for (std::string_view n : notation) {
        const Notation p = parseNotation(n);
        if (p.kind != Notation::File)
            continue;
        const Json* given = lookup(args, p.source);
        const QString path = given && given->is_string() ? QString::fromStdString(given->get<std::string>()) : QString();
        // Opened just to prove it can be read; the handle closes at the end of the pass and the
        // path alone goes into the upload.
        QFile file(path);
        if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            *failure = transport::unreadableFile(path);
            return std::nullopt;
        }
        out.push_back({QByteArray::fromStdString(p.name), path});
    }
    return out;
}

QCoro::Task<Json> send(Json request, transport::Uploads uploads)
{
    // Copied out before the request is moved away, since decodeReply still needs it.
    const std::string method = textOf(request, "method");
    transport::Reply r = co_await transport::send(std::move(request), std::move(uploads));
    co_return transport::decodeReply(std::move(r), method);
}

QCoro::Task<Json> call(std::string method, Json args, Params notation)
{
    // The notation list is read before the first suspension, while the caller's initializer list lives.
    Json failure;
    // Checked before the request is built, so a bad path costs no network traffic.
    std::optional<transport::Uploads> uploads = uploadsOf(args, notation, &failure);
    if (!uploads)
        co_return failure;
    Json request = buildRequest(method, args, notation);
    co_return co_await rpc::send(std::move(request), std::move(*uploads));
}

QCoro::Task<Json> sendWhole(std::string method, Json& map)
{
    if (!map.is_object())
        map = Json::object();
    map["method"] = method;
    // The copy is what gets moved into the transport; the caller's map stays intact and is not
    // touched after the suspension.
    Json copy = map;
    co_return co_await rpc::send(std::move(copy));
}

QCoro::Task<Json> sendWhole(std::string method, Json& map, const Json& extra)
{
    if (!map.is_object())
        map = Json::object();
    map["method"] = method;
    // Callers pass a temporary as extra, so it must be read before the first co_await. Its entries
    // are written last and replace equal keys, "method" included.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it)
            map[it.key()] = it.value();
    Json copy = map;
    co_return co_await rpc::send(std::move(copy));
}

Json localFailure(std::string_view msg) { return json::makeReply("-1", msg); }

// Lets a function that is not a coroutine return a finished reply where its other path returns a
// running task.
QCoro::Task<Json> ready(Json reply) { co_return reply; }

} // namespace rpc
