#include "core/Rpc.h"

namespace rpc {
namespace {

Json literal(std::string_view text)
{
    if (auto v = json::parse(text))
        return *v;
    return Json(std::string(text));
}

struct Notation {
    std::string name;   // field name sent
    std::string source; // key read from the caller's map
    enum Kind { Plain, Constant, Default, List, JsonText, Map, Split, SplitAlways } kind = Plain;
    Json value; // constant or default
};

Notation parseNotation(std::string_view n)
{
    Notation out;
    if (auto arrow = n.find("<-"); arrow != std::string_view::npos) {
        out.source = std::string(n.substr(arrow + 2));
        n = n.substr(0, arrow);
    }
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
        out.value = literal(n.substr(open + 1, n.size() - open - 2));
        setName(n.substr(0, open));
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

} // namespace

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
        const Json* given = json::find(args, p.source);
        switch (p.kind) {
        case Notation::Plain:
            if (given)
                req[p.name] = *given;
            break;
        case Notation::Constant:
            req[p.name] = p.value;
            break;
        case Notation::Default:
            req[p.name] = given && !given->is_null() ? *given : p.value;
            break;
        case Notation::List:
            if (given && given->is_array())
                req[p.name] = *given;
            else if (given && !given->is_null() && !given->is_object())
                req[p.name] = Json::array({*given});
            break;
        case Notation::JsonText:
            if (given)
                req[p.name] = given->is_string() ? *given : Json(json::dump(*given));
            break;
        case Notation::Map:
            if (given)
                req[p.name] = *given;
            break;
        case Notation::Split:
        case Notation::SplitAlways: {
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

QCoro::Task<Json> send(Json request)
{
    const std::string method = textOf(request, "method");
    transport::Reply r = co_await transport::send(std::move(request));
    co_return transport::decodeReply(r, method);
}

QCoro::Task<Json> call(std::string method, Json args, Params notation)
{
    // The notation list is read before the first suspension, while the caller's initializer list lives.
    Json request = buildRequest(method, args, notation);
    co_return co_await send(std::move(request));
}

QCoro::Task<Json> sendWhole(std::string method, Json& map)
{
    if (!map.is_object())
        map = Json::object();
    map["method"] = method;
    Json copy = map;
    co_return co_await send(std::move(copy));
}

Json localFailure(std::string_view msg) { return json::makeReply("-1", msg); }

QCoro::Task<Json> ready(Json reply) { co_return reply; }

} // namespace rpc
