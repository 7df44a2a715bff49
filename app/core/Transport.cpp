#include "core/Transport.h"

#include "core/AppGlobals.h"
#include "core/Session.h"
#include "core/Crypto.h"
#include "core/Preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace transport {
namespace {

constexpr const char* kFileKey = "@file";

QByteArray scalarText(const Json& v)
{
    if (v.is_string())
        return QByteArray::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    // Integers in decimal, reals in shortest round-trip form with ".0" for whole numbers, booleans as words.
    return QByteArray::fromStdString(json::dump(v));
}

void walk(const Json& v, const std::string& name, std::vector<FormField>& out)
{
    if (isFilePart(v)) {
        out.push_back({QByteArray::fromStdString(name), {}, QString::fromStdString(textOf(v, kFileKey)), true});
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            walk(it.value(), name.empty() ? it.key() : name + "[" + it.key() + "]", out);
    } else if (v.is_array()) {
        std::size_t i = 0;
        for (const Json& item : v) {
            if ((item.is_object() && !isFilePart(item)) || item.is_array())
                walk(item, name + "[" + std::to_string(i) + "]", out);
            else
                walk(item, name, out);
            ++i;
        }
    } else {
        out.push_back({QByteArray::fromStdString(name), scalarText(v), {}, false});
    }
}

// The form body, served from memory and from the files of the file parts as the request is sent.
class MultipartBody final : public QIODevice {
public:
    struct Chunk {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 start = 0, length = 0;
    };

    bool build(const std::vector<FormField>& fields, const QByteArray& boundary, QString* failedPath)
    {
        QByteArray text;
        for (const auto& f : fields) {
            if (f.isFile)
                continue;
            text += "--" + boundary + "\r\n";
            text += "content-disposition: form-data; name=\"" + escapeHeaderValue(f.name) + "\"\r\n\r\n";
            text += f.value + "\r\n";
        }
        append(text);
        for (const auto& f : fields) {
            if (!f.isFile)
                continue;
            auto file = std::make_unique<QFile>(f.filePath);
            if (!file->open(QIODevice::ReadOnly)) {
                *failedPath = f.filePath;
                return false;
            }
            QByteArray head = "--" + boundary + "\r\n";
            head += "content-disposition: form-data; name=\"" + escapeHeaderValue(f.name) + "\"; filename=\""
                + escapeHeaderValue(uploadFileName(f.filePath).toUtf8()) + "\"\r\n";
            head += "content-type: application/octet-stream\r\n\r\n";
            append(head);
            Chunk c;
            c.length = file->size();
            c.file = std::move(file);
            addChunk(std::move(c));
            append("\r\n");
        }
        append("--" + boundary + "--\r\n");
        return open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return total_; }
    bool isSequential() const override { return false; }
    bool readFailed() const { return readFailed_; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        qint64 at = pos(), done = 0;
        for (auto& c : chunks_) {
            if (done >= max)
                break;
            if (at >= c.start + c.length)
                continue;
            qint64 off = at - c.start;
            qint64 want = std::min(max - done, c.length - off);
            qint64 got = 0;
            if (c.file) {
                if (!c.file->seek(off)) {
                    readFailed_ = true;
                    return -1;
                }
                got = c.file->read(data + done, want);
                if (got <= 0) {
                    readFailed_ = true; // the file shrank or broke while sending
                    return -1;
                }
            } else {
                memcpy(data + done, c.bytes.constData() + off, size_t(want));
                got = want;
            }
            done += got;
            at += got;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void append(const QByteArray& b)
    {
        Chunk c;
        c.bytes = b;
        c.length = b.size();
        addChunk(std::move(c));
    }
    void addChunk(Chunk c)
    {
        c.start = total_;
        total_ += c.length;
        chunks_.push_back(std::move(c));
    }

    std::vector<Chunk> chunks_;
    qint64 total_ = 0;
    bool readFailed_ = false;
};

Reply failureReply(const QString& kind, const std::string& method)
{
    Reply r;
    r.text = transportFailureText(kind, method).toStdString();
    r.object = json::parse(r.text);
    return r;
}

bool wantsReinit(const Reply& r)
{
    const bool marker = r.text.find("\"code\":17,") != std::string::npos;
    if (!r.object)
        return marker;
    // A JSON object asks for re-initialisation only through its own top-level code.
    const Json* code = json::find(*r.object, "code");
    return marker && code && code->is_number_integer() && code->get<std::int64_t>() == 17;
}

QCoro::Task<Reply> sendOnce(Json& request)
{
    const std::string method = textOf(request, "method");
    if (AppGlobals::appPreferences) {
        if (auto token = AppGlobals::appPreferences->getText("access_token"))
            request["access_token"] = token->toStdString();
    }
    auto body = std::make_unique<MultipartBody>();
    const QByteArray boundary = randomBoundary();
    QString failedPath;
    if (!body->build(encodeFields(request), boundary, &failedPath))
        co_return failureReply("file", method);

    auto nam = std::make_unique<QNetworkAccessManager>();
    nam->setProxy(QNetworkProxy::NoProxy);
    nam->setTransferTimeout(0);
    QNetworkRequest req(QUrl(AppGlobals::backendBaseUrl + "/api_v1"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply> reply(nam->post(req, body.get()));
    co_await qCoro(reply.get()).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body->readFailed())
        co_return failureReply("file", method);
    if (status == 0 || reply->error() == QNetworkReply::OperationCanceledError
        || (reply->error() != QNetworkReply::NoError && status >= 200 && status <= 299))
        co_return failureReply("connection", method);
    if (status < 200 || status > 299)
        co_return failureReply(QStringLiteral("status %1").arg(status), method);

    const QByteArray bytes = reply->readAll();
    const bool declaredJson =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(u"json", Qt::CaseInsensitive);
    if (bytes.size() < kOffThreadDecodeBytes)
        co_return decodeBody(bytes, declaredJson);
    // Handed back through a shared pointer: a future's result is copied out, and that copy would be made here.
    QFuture<std::shared_ptr<Reply>> decoding = QtConcurrent::run(
        [](QByteArray b, bool j) { return std::make_shared<Reply>(decodeBody(b, j)); }, bytes, declaredJson);
    std::shared_ptr<Reply> decoded = co_await decoding;
    co_return std::move(*decoded);
}

} // namespace

Json filePart(const QString& localPath) { return Json{{kFileKey, localPath.toStdString()}}; }

bool isFilePart(const Json& v) { return v.is_object() && v.size() == 1 && v.contains(kFileKey) && v[kFileKey].is_string(); }

std::vector<FormField> encodeFields(const Json& request)
{
    std::vector<FormField> out;
    walk(request, {}, out);
    return out;
}

QByteArray escapeHeaderValue(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') {
            out += "%0D%0A";
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "%0D%0A";
        } else if (c == '"') {
            out += "%22";
        } else {
            out += c;
        }
    }
    return out;
}

QString uploadFileName(const QString& localPath)
{
    qsizetype cut = std::max(localPath.lastIndexOf(u'/'), localPath.lastIndexOf(u'\\'));
    return localPath.mid(cut + 1);
}

QByteArray randomBoundary() { return "----tarnvoxel" + crypto::randomHex(24).toLatin1(); }

QByteArray transportFailureText(const QString& kind, const std::string& method)
{
    Json r = json::makeReply(101, "网络连接失败01:" + kind.toStdString() + " : " + method);
    return QByteArray::fromStdString(json::dump(r));
}

Reply decodeBody(const QByteArray& body, bool declaredJson)
{
    Reply r;
    auto parsed = json::parse(std::string_view(body.constData(), size_t(body.size())));
    if (parsed && parsed->is_object()) {
        r.text = declaredJson ? json::dump(*parsed) : body.toStdString();
        r.object = std::move(*parsed);
    } else {
        r.text = body.toStdString();
    }
    return r;
}

QCoro::Task<Reply> send(Json request)
{
    const std::string method = textOf(request, "method");
    const bool isInit = method == "api.init";
    if (AppGlobals::appConfig.empty() && !isInit) {
        // Initialise first, so the request itself reaches the backend once.
        co_await rpcApiInit();
        co_return co_await sendOnce(request);
    }
    Reply r = co_await sendOnce(request);
    if (!wantsReinit(r))
        co_return std::move(r);
    co_await rpcApiInit();
    co_return co_await sendOnce(request);
}

QCoro::Task<std::string> callBackend(Json request)
{
    Reply r = co_await send(std::move(request));
    co_return std::move(r.text);
}

QCoro::Task<Json> rpcApiInit()
{
    Json request = Json{{"method", "api.init"}, {"agent_id", 1000}};
    // The re-initialisation's own requests never re-initialise again.
    Reply r = co_await sendOnce(request);
    Json reply = decodeReply(std::move(r), "api.init");
    if (const Json* config = json::find(reply, "config"); config && config->is_object())
        Session::setAppConfig(*config);
    co_return reply;
}

Json decodeReply(Reply reply, const std::string& method)
{
    if (reply.object)
        return std::move(*reply.object);
    return json::makeReply(102, "数据解析失败02: " + method);
}

} // namespace transport
