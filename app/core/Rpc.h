#pragma once
// The notation of the backend method tables, implemented once. A wrapper names its method and lists its
// parameters in that notation; the engine builds the request map from the caller's map:
//   "name"        the caller's value; an empty field when the caller gives none
//   "name=v"      the constant v (a JSON literal, or bare text), always sent
//   "name(v)"     the caller's value, or v when the caller gives none
//   "name[]"      a list sent as repeated fields; a scalar counts as a list of one; empty sends nothing
//   "name{json}"  the caller's map or list as ONE field of compact JSON (text given by the caller goes as is;
//                 an empty field when the caller gives none)
//   "name[key]"   the caller's map sent as bracketed fields (an empty field when the caller gives none)
//   "keywords~"   the caller's search text under that name, split at every single space; empty sends nothing
//   "keywords~!"  the same, but an empty or absent text sends one empty field
//                 (for both: a list from the caller counts as already split and goes item by item)
//   "name<-src"   any of the above, reading the caller's value from key src instead of name
//                 (src "a.b" reads b inside the caller's map a, when there is no key "a.b")
//   "name[](v)"   a list as "name[]", or the list v when the caller gives none
//   "name[reversed]" a list as "name[]", its items in reverse order
//   "name?"       true, sent only when the caller's value reads as true; otherwise no field
//   "name@"       the caller's local path sent as a file part (file name: the path's last segment); a path
//                 that is missing or cannot be read fails at once ("无法读取文件：" + file name), nothing sent
// The selection model is check_all(false), check_ids[], uncheck_ids[] in these terms.
#include "core/Json.h"
#include "core/Transport.h"

#include <initializer_list>
#include <string_view>

namespace rpc {

using Params = std::initializer_list<std::string_view>;

// The request map: "method" first, then the parameters in the order of the notation list (file parts apart).
Json buildRequest(std::string_view method, const Json& args, Params notation);
// Splits a search text at every single space; pieces between consecutive spaces stay as empty texts.
Json splitKeywords(const std::string& text);

// Sends a request built by the notation and decodes the reply.
QCoro::Task<Json> call(std::string method, Json args, Params notation);
// Sends an already built request map ("method" set), and any uploads after it, and decodes the reply.
QCoro::Task<Json> send(Json request, transport::Uploads uploads = {});
// For wrappers that send the caller's map whole: sets "method" in the caller's map and sends a copy of it.
QCoro::Task<Json> sendWhole(std::string method, Json& map);
// The same, and then sets each entry of extra in the caller's map (a key already there keeps its place).
QCoro::Task<Json> sendWhole(std::string method, Json& map, const Json& extra);

// A local check failed: {"code": "-1", "msg": text}, nothing sent.
Json localFailure(std::string_view msg);
QCoro::Task<Json> ready(Json reply);

} // namespace rpc
