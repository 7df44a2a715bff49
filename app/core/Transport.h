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

// A file part in a request map: {"@file": "<local path>"}. Its content is read from disk while sending.
Json filePart(const QString& localPath);
bool isFilePart(const Json& v);

struct FormField {
    QByteArray name;
    QByteArray value;  // text fields: the UTF-8 text
    QString filePath;  // file parts: the local path
    bool isFile = false;
};

// Walks the request map depth first in insertion order (text fields and file parts in walk order).
std::vector<FormField> encodeFields(const Json& request);
// Line breaks become "%0D%0A", double quotes "%22"; nothing else changes.
QByteArray escapeHeaderValue(const QByteArray& raw);
// The file name sent for a local path: its last segment after "/" or "\".
QString uploadFileName(const QString& localPath);
QByteArray randomBoundary();

// Reply as the transport hands it over: the text, and the decoded object when the body held one.
struct Reply {
    std::string text;
    std::optional<Json> object;
};

// Replies larger than this are decoded on a worker thread.
inline constexpr qsizetype kOffThreadDecodeBytes = 256 * 1024;

QByteArray transportFailureText(const QString& kind, const std::string& method);

// Adds "access_token" from the preferences, sends the map, re-initialises through "api.init" when needed
// (at most three requests for one call) and returns the reply.
QCoro::Task<Reply> send(Json request);
// The text form, as callers outside the wrappers see it.
QCoro::Task<std::string> callBackend(Json request);

// "api.init" with agent_id 1000; stores a "config" map of the reply into appConfig.
QCoro::Task<Json> rpcApiInit();

// The decoded reply of a wrapper: the object, or code 102 with a message naming the method when the body
// was not a JSON object (so every caller's usual error path shows it).
Json decodeReply(Reply reply, const std::string& method);

// Decodes and compacts a body; exposed for the benchmark.
Reply decodeBody(const QByteArray& body, bool declaredJson);

} // namespace transport

using transport::callBackend;
using transport::rpcApiInit;
