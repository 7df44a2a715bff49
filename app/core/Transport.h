#pragma once
// The one road to the local backend: a request map becomes a multipart form POSTed to "/api_v1"; the reply
// comes back as text (and decoded, for the wrappers). Transport failures become ordinary code 101 replies.
#include "core/Json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

namespace transport {

// A local file sent as a file part. Only the upload wrappers make these, from their own path parameter:
// nothing inside a request map (a record sent back whole, say) can become a file part.
struct Upload {
    QByteArray name;
    QString path;
};
using Uploads = std::vector<Upload>;

struct FormField {
    QByteArray name;
    QByteArray value;  // text fields: the UTF-8 text
    QString filePath;  // file parts: the local path
    bool isFile = false;
};

// Walks the request map depth first in insertion order; every value is a text field.
std::vector<FormField> encodeFields(const Json& request);
// Line breaks become "%0D%0A", double quotes "%22"; nothing else changes.
QByteArray escapeHeaderValue(const QByteArray& raw);
// The file name sent for a local path: its last segment after "/" or "\".
QString uploadFileName(const QString& localPath);
QByteArray randomBoundary();

// What the caller keeps of a reply: callBackend the text, the wrappers the decoded object. Only one of them
// is held, so a big reply is not kept twice.
enum class Want { Text, Object };

struct Reply {
    std::string text;           // Want::Text: the reply text
    std::optional<Json> object; // Want::Object: the decoded object, when the body held one
    bool asksReinit = false;    // the backend asked for re-initialisation ("code" 17)
};

// Rows a list of a reply may bring when its request names no page size ("limit" or "page_size"): an unpaged
// list (packages, groups, accounts, categories, albums...) shows at most this many, and so does every list
// inside a record. Further rows are skipped while decoding, with a warning.
inline constexpr std::size_t kListRowBound = 500;
// The rows a request's caller can use of each list: the page size it sends, or kListRowBound.
std::size_t rowsWanted(const Json& request);

// Bodies larger than this are read and decoded on a worker thread.
inline constexpr qsizetype kOffThreadDecodeBytes = 256 * 1024;
// Replies larger than this are refused as a transport failure.
inline constexpr qint64 kMaxReplyBytes = qint64(256) << 20;

// A request unanswered this long makes the loading overlay say that the backend is not answering; the request
// itself waits on (there is no time-out). Not const: tests shorten it.
inline int noAnswerNoticeMs = 30'000;
// How long the oldest request still waiting for its reply has waited, in milliseconds; -1 when none waits.
qint64 longestWaitMs();

QByteArray transportFailureText(const QString& kind, const std::string& method);
// The wrapper's own failure for a dropped file it cannot read: code "-1", nothing sent.
Json unreadableFile(const QString& localPath);

// Requests made while held wait until released: the program holds them until the window's first picture, so
// the first requests (and the network stack they load) come after it.
void holdRequests();
void releaseRequests();

// Adds "access_token" from the preferences, sends the map (text fields, then the uploads), re-initialises
// through "api.init" when needed (at most three requests for one call) and returns the reply.
QCoro::Task<Reply> send(Json request, Uploads uploads = {}, Want want = Want::Object);
// The text form, as callers outside the wrappers see it.
QCoro::Task<std::string> callBackend(Json request);

// Destroys a record on a worker thread: freeing a reply of many megabytes takes milliseconds of the UI thread.
void releaseOffThread(Json&& record);

// "api.init" with agent_id 1000; stores a "config" map of the reply into appConfig.
QCoro::Task<Json> rpcApiInit();

// The decoded reply of a wrapper: the object, or code 102 with a message naming the method when the body
// was not a JSON object (so every caller's usual error path shows it).
Json decodeReply(Reply reply, const std::string& method);

// Decodes a body as the transport does (compacted when declared JSON), keeping at most rows items of each list;
// a body nested deeper than json::kMaxDepth becomes the code 102 reply. Exposed for the benchmark.
Reply decodeBody(QByteArray body, bool declaredJson, const std::string& method, Want want = Want::Text,
                 std::size_t rows = SIZE_MAX);

} // namespace transport

using transport::callBackend;
using transport::rpcApiInit;
