/*
 * Posts a Json request to the local backend as a multipart form and turns the answer into text or
 * an object. A request enters at send, waits while the gate is closed, has the configuration
 * fetched first if it is empty, and goes out through sendOnce, which builds the body, posts it and
 * calls decodeBody. A reply that asks for re-initialisation leads to one shared api.init and one
 * repeat. The gate, the running init and the waiting times are function statics without a lock;
 * the work handed to pool threads touches none of them.
 */
#include "core/Transport.h"

#include "core/AppGlobals.h"
#include "core/Completion.h"
#include "core/Session.h"
#include "core/Crypto.h"
#include "core/NetServices.h"
#include "core/PortOwner.h"
#include "core/Preferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <set>

namespace transport {
namespace {

QByteArray scalarText(const Json& v)
{
    if (v.is_string())
        return QByteArray::fromStdString(v.get<std::string>());
    // A null still becomes a form field, with an empty value.
    if (v.is_null())
        return {};
    // Integers in decimal, reals in shortest round-trip form with ".0" for whole numbers, booleans as words.
    return QByteArray::fromStdString(json::dump(v));
}

// Flattens nested values into form names: {"a":{"b":1},"ids":[3,4],"rows":[{"x":1}]} gives a[b]=1,
// ids=3, ids=4 and rows[0][x]=1. An empty object or array adds no field at all.
void walk(const Json& v, const std::string& name, std::vector<FormField>& out)
{
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            walk(it.value(), name.empty() ? it.key() : name + "[" + it.key() + "]", out);
    } else if (v.is_array()) {
        std::size_t i = 0;
        for (const Json& item : v) {
            if (item.is_structured())
                walk(item, name + "[" + std::to_string(i) + "]", out);
            else
                walk(item, name, out);
            // Counts plain items too, so an index is the true array position: v=[5,{"x":1}] gives
            // v=5 and v[1][x]=1.
            ++i;
        }
    } else {
        out.push_back({QByteArray::fromStdString(name), scalarText(v), {}, false});
    }
}

// The form body, served from memory and from the uploaded files as the request is sent.
class MultipartBody final : public QIODevice {
public:
    // One stretch of the body, held either in bytes or in an open file. start is its offset in the
    // whole body.
    struct Chunk {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 start = 0, length = 0;
    };

    // Lays out the text fields, then the uploads, then the closing boundary. Returns false with
    // failedPath_ set at the first file that does not open, before anything is sent.
    bool build(const std::vector<FormField>& fields, const Uploads& uploads, const QByteArray& boundary)
    {
        QByteArray text;
        for (const auto& f : fields) {
            text += "--" + boundary + "\r\n";
            text += "content-disposition: form-data; name=\"" + escapeHeaderValue(f.name) + "\"\r\n\r\n";
            text += f.value + "\r\n";
        }
        append(text);
        for (const auto& u : uploads) {
            auto file = std::make_unique<QFile>(u.path);
            if (!file->open(QIODevice::ReadOnly)) {
                failedPath_ = u.path;
                return false;
            }
            QByteArray head = "--" + boundary + "\r\n";
            head += "content-disposition: form-data; name=\"" + escapeHeaderValue(u.name) + "\"; filename=\""
                + escapeHeaderValue(uploadFileName(u.path).toUtf8()) + "\"\r\n";
            head += "content-type: application/octet-stream\r\n\r\n";
            append(head);
            Chunk c;
            // The length is fixed now because size() announces the total; bytes added to the file
            // later are not sent.
            c.length = file->size();
            c.file = std::move(file);
            addChunk(std::move(c));
            append("\r\n");
        }
        append("--" + boundary + "--\r\n");
        return open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return total_; }
    // readData takes its place from pos(), which Qt keeps only for a device that is not
    // sequential.
    bool isSequential() const override { return false; }
    // The upload that could not be opened or read; empty while all went well.
    const QString& failedPath() const { return failedPath_; }

protected:
    // Copies from as many chunks as the request spans. With chunks of 200 and 1000 bytes, a read
    // of 300 at position 150 takes 50 from the first and 250 from the second. A file error returns
    // -1 and leaves the path for sendOnce to report.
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
                // The offset is set for each read, so the file follows the device's position even
                // after a rewind.
                if (!c.file->seek(off)) {
                    failedPath_ = c.file->fileName();
                    return -1;
                }
                got = c.file->read(data + done, want);
                if (got <= 0) {
                    failedPath_ = c.file->fileName(); // the file shrank or broke while sending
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
    // Keeps the chunks contiguous: lengths 200, 1000 and 2 start at 0, 200 and 1200. readData
    // depends on this order.
    void addChunk(Chunk c)
    {
        c.start = total_;
        total_ += c.length;
        chunks_.push_back(std::move(c));
    }

    std::vector<Chunk> chunks_;
    qint64 total_ = 0;
    QString failedPath_;
};

// A reply made here (failures), in the form the caller keeps.
Reply madeReply(Json object, Want want)
{
    Reply r;
    if (want == Want::Text)
        r.text = json::dump(object);
    else
        r.object = std::move(object);
    return r;
}

// Parses back what transportFailureText dumps, so both reply forms carry the same code and
// wording.
Reply failureReply(const QString& kind, const std::string& method, Want want)
{
    return madeReply(*json::parse(transportFailureText(kind, method).toStdString()), want);
}

// Start times of the requests waiting for their replies (a count per start, as several may start together).
std::multiset<qint64>& waitingSince()
{
    static std::multiset<qint64> starts;
    return starts;
}

QElapsedTimer& waitClock()
{
    // Started on first use; the stored start times mean something only against this one clock.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

// Counts one request as waiting while it lives; the coroutine frame holds it, so a dropped request leaves too.
class WaitingRequest {
public:
    WaitingRequest() : at_(waitingSince().insert(waitClock().elapsed())) {}
    // Erases through the iterator, which removes this entry alone; erasing by value would drop
    // every request started in the same millisecond. A copy would erase the same entry twice,
    // hence the deleted copies.
    ~WaitingRequest() { waitingSince().erase(at_); }
    WaitingRequest(const WaitingRequest&) = delete;
    WaitingRequest& operator=(const WaitingRequest&) = delete;

private:
    std::multiset<qint64>::iterator at_;
};

Json decodeFailure(const std::string& method) { return json::makeReply(102, "数据解析失败02: " + method); }

// The comma is part of the match, so "code":170, does not count, and neither does a code 17 that
// ends its object.
constexpr std::string_view kReinitMarker = "\"code\":17,";

bool topLevelCode17(const Json& object)
{
    const Json* code = json::find(object, "code");
    return code && code->is_number_integer() && code->get<std::int64_t>() == 17;
}

// Makes one attempt without any retry. The request is a reference and receives the access token,
// so a repeat through send overwrites it with the token stored by then.
QCoro::Task<Reply> sendOnce(Json& request, const Uploads& uploads, Want want)
{
    const std::string method = textOf(request, "method");
    // Another account's program on the backend's port would be handed the token: nothing goes out.
    if (portowner::refused())
        co_return failureReply(QStringLiteral("connection"), method, want);
    const std::size_t rows = rowsWanted(request);
    if (AppGlobals::appPreferences) {
        if (auto token = AppGlobals::appPreferences->getText("access_token"))
            request["access_token"] = token->toStdString();
    }
    // The post gets a bare pointer, so the body stays owned by this frame until the outcome is in
    // and failedPath has been read.
    auto body = std::make_unique<MultipartBody>();
    const QByteArray boundary = randomBoundary();
    if (!body->build(encodeFields(request), uploads, boundary))
        co_return madeReply(unreadableFile(body->failedPath()), want);

    QUrl url(AppGlobals::backendBaseUrl + "/api_v1");
    QCoro::Task<netservices::PostOutcome> posting = netservices::module().post(
        std::move(url), QByteArray("multipart/form-data; boundary=" + boundary), body.get(), kMaxReplyBytes);
    std::optional<WaitingRequest> waiting;
    waiting.emplace();
    netservices::PostOutcome out = co_await posting;
    // Ends the wait before decoding, so longestWaitMs does not count time spent on the reply's
    // contents.
    waiting.reset();

    const int status = out.status;
    // Checked first: a file that breaks while sending can also make the post fail, and the caller
    // should learn the file's name rather than see a connection failure.
    if (!body->failedPath().isEmpty())
        co_return madeReply(unreadableFile(body->failedPath()), want);
    if (out.tooLarge)
        co_return failureReply(QStringLiteral("reply too large"), method, want);
    // An error with a 2xx status means the reply did not arrive properly, so it counts as a
    // connection failure. Other statuses go on to the next test, where 500 is reported as "status
    // 500".
    if (status == 0 || out.canceled || (out.errored && status >= 200 && status <= 299))
        co_return failureReply(QStringLiteral("connection"), method, want);
    if (status < 200 || status > 299)
        co_return failureReply(QStringLiteral("status %1").arg(status), method, want);

    const bool declaredJson = out.declaredJson;
    QByteArray bytes = std::move(out.body);
    if (bytes.size() < kOffThreadDecodeBytes)
        co_return decodeBody(std::move(bytes), declaredJson, method, want, rows);
    // The worker decodes and frees the body; the result comes back through a shared pointer, since a future's
    // result is copied out and that copy would be made here.
    QFuture<std::shared_ptr<Reply>> decoding = QtConcurrent::run(
        [](QByteArray b, bool j, std::string m, Want w, std::size_t n) {
            // The arguments are the worker's own copies, so nothing in it points into this
            // coroutine's frame.
            return std::make_shared<Reply>(decodeBody(std::move(b), j, m, w, n));
        },
        std::move(bytes), declaredJson, method, want, rows);
    std::shared_ptr<Reply> decoded = co_await decoding;
    co_return std::move(*decoded);
}

} // namespace

std::vector<FormField> encodeFields(const Json& request)
{
    std::vector<FormField> out;
    walk(request, {}, out);
    return out;
}

// Keeps a name or file name inside its quoted header value: a quote would end it and a line break
// would start a new header. A CR LF pair, a lone CR and a lone LF each become one %0D%0A.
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

// Accepts both separators. Without one the search gives -1, and cutting from 0 keeps the whole
// name.
QString uploadFileName(const QString& localPath)
{
    qsizetype cut = std::max(localPath.lastIndexOf(u'/'), localPath.lastIndexOf(u'\\'));
    return localPath.mid(cut + 1);
}

// MultipartBody does not look for the boundary inside values or files; it relies on the random
// part not occurring there.
QByteArray randomBoundary() { return "----tarnvoxel" + crypto::randomHex(24).toLatin1(); }

// The set is ordered, so its first entry is the oldest: starts 100 and 250 at clock 400 give 300.
// With nothing waiting the result is -1, which differs from a request that began just now.
qint64 longestWaitMs()
{
    const std::multiset<qint64>& starts = waitingSince();
    return starts.empty() ? -1 : waitClock().elapsed() - *starts.begin();
}

QByteArray transportFailureText(const QString& kind, const std::string& method)
{
    Json r = json::makeReply(101, "网络连接失败01:" + kind.toStdString() + " : " + method);
    return QByteArray::fromStdString(json::dump(r));
}

// The code is the text "-1", not a number. The message names the file without its folder.
Json unreadableFile(const QString& localPath)
{
    return json::makeReply("-1", "无法读取文件：" + uploadFileName(localPath).toStdString());
}

// The first positive value wins, limit before page_size: limit 0 with page_size 50 gives 50. With
// neither, the general bound applies.
std::size_t rowsWanted(const Json& request)
{
    for (std::string_view key : {"limit", "page_size"})
        if (const std::int64_t n = json::intOf(request, key); n > 0)
            return std::size_t(n);
    return kListRowBound;
}

Reply decodeBody(QByteArray body, bool declaredJson, const std::string& method, Want want, std::size_t rows)
{
    Reply r;
    const std::string_view view(body.constData(), size_t(body.size()));
    // Depth is tested on the raw text, before the parser has to descend into it.
    if (json::nestsDeeperThan(view, json::kMaxDepth))
        return madeReply(decodeFailure(method), want);
    json::ListBound bound{rows, std::max(rows, kListRowBound)};
    std::optional<Json> parsed = json::parse(view, bound);
    if (bound.dropped > 0)
        qWarning("%s: %zu list rows past the %zu its caller can show were left out of the reply", method.c_str(),
                 bound.dropped, rows);
    if (!parsed || !parsed->is_object()) {
        // Not an object: the text as received; the marker alone asks for re-initialisation.
        r.asksReinit = view.find(kReinitMarker) != std::string_view::npos;
        if (want == Want::Text)
            r.text = body.toStdString();
        // When an object was wanted it stays unset here, and decodeReply turns that into failure
        // 102.
        return r;
    }
    // A JSON object asks for re-initialisation through its own top-level code, seen in the text handed back.
    const bool code17 = topLevelCode17(*parsed);
    // A caller that wants an object still needs the text when the code is 17, because the marker
    // is searched in it.
    if (want == Want::Text || code17) {
        if (declaredJson) {
            // Frees the received bytes before the dump makes another copy. view points into them
            // and must not be used after this.
            body = QByteArray();
            r.text = json::dump(*parsed);
        } else {
            r.text = body.toStdString();
        }
        r.asksReinit = code17 && r.text.find(kReinitMarker) != std::string::npos;
    }
    if (want == Want::Object) {
        r.text.clear();
        r.object = std::move(*parsed);
    }
    return r;
}

// Requests that start together while the configuration is empty, or that are all told to initialise again,
// share one "api.init" in flight instead of sending one each.
QCoro::Task<> sharedInit()
{
    static std::optional<Completion<bool>> inFlight;
    if (inFlight) {
        // A copy, because the call that runs the init clears inFlight before it wakes the waiters.
        const Completion<bool> running = *inFlight;
        co_await running;
        co_return;
    }
    const Completion<bool> done;
    inFlight = done;
    // The outcome is not examined: after a failed init the waiting requests still go out and meet
    // their own result.
    co_await rpcApiInit();
    // Cleared before the waiters are released, so one that needs another init starts a new one
    // instead of joining the finished one.
    inFlight.reset();
    done.complete(true);
}

namespace {
std::optional<Completion<bool>>& requestGate()
{
    static std::optional<Completion<bool>> gate;
    return gate;
}
} // namespace

void holdRequests()
{
    // A second hold keeps the existing gate; replacing it would strand the requests already
    // waiting on the old one.
    if (!requestGate())
        requestGate() = Completion<bool>();
}

void releaseRequests()
{
    // The gate is emptied before it is completed, so requests started by a resumed waiter pass
    // straight through. One release undoes any number of holds, and without a hold it does
    // nothing.
    if (std::optional<Completion<bool>> gate = std::exchange(requestGate(), std::nullopt))
        gate->complete(true);
}

// Takes the request and uploads by value because sendOnce refers to them across its suspensions,
// possibly in two attempts.
QCoro::Task<Reply> send(Json request, Uploads uploads, Want want)
{
    if (const std::optional<Completion<bool>> gate = requestGate()) {
        const Completion<bool> open = *gate;
        co_await open;
    }
    const std::string method = textOf(request, "method");
    const bool isInit = method == "api.init";
    if (AppGlobals::appConfig.empty() && !isInit) {
        // Initialise first, so the request itself reaches the backend once.
        co_await sharedInit();
        // This reply is returned as it is, even if it asks for re-initialisation, since an init
        // has just run.
        co_return co_await sendOnce(request, uploads, want);
    }
    Reply r = co_await sendOnce(request, uploads, want);
    if (!r.asksReinit)
        co_return std::move(r);
    co_await sharedInit();
    // The repeat builds a fresh body and reopens the uploads. Its reply is final, so a backend
    // that keeps answering 17 cannot cause a loop.
    co_return co_await sendOnce(request, uploads, want);
}

QCoro::Task<std::string> callBackend(Json request)
{
    Uploads none; // an lvalue: GCC 12 destroys a temporary of a co_await expression twice
    Reply r = co_await send(std::move(request), std::move(none), Want::Text);
    co_return std::move(r.text);
}

void releaseOffThread(Json&& record)
{
    // Plain values and empty containers cost little to free, so they stay with the caller.
    if (!record.is_structured() || record.empty())
        return;
    auto held = std::make_shared<Json>(std::move(record));
    // The future is not waited for; the pool thread drops the last reference.
    (void)QtConcurrent::run([held = std::move(held)]() mutable { held.reset(); });
}

QCoro::Task<Json> rpcApiInit()
{
    Json request = Json{{"method", "api.init"}, {"agent_id", 1000}};
    // The re-initialisation's own requests never re-initialise again.
    Uploads none;
    // Goes to sendOnce directly, which also bypasses the request gate: an init can run while other
    // requests are held.
    Reply r = co_await sendOnce(request, none, Want::Object);
    Json reply = decodeReply(std::move(r), "api.init");
    // Without a config object the stored configuration is left alone; if it is still empty, the
    // next send tries an init again.
    if (const Json* config = json::find(reply, "config"); config && config->is_object())
        Session::setAppConfig(*config);
    co_return reply;
}

Json decodeReply(Reply reply, const std::string& method)
{
    if (reply.object)
        return std::move(*reply.object);
    return decodeFailure(method);
}

} // namespace transport
