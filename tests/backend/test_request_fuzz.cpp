// Requests the application sent, changed at random (bytes, part names with brackets, numbers, JSON fields,
// repeated and spliced parts) and fed through the whole road of a request: the multipart split, the form
// decoding, the number checks and the method. Each must end in a JSON reply, never a throw; under the
// sanitizer build a memory fault or undefined behaviour ends the program. It runs for TV_FUZZ_SECONDS (3 by
// default) from the seed TV_FUZZ_SEED (the time by default); a failing input is written out with its seed.
#include "FormDecode.h"
#include "FormParser.h"
#include "Store.h"
#include "methods/MethodTable.h"

#include "core/Crypto.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <random>
#include "support/TestMain.h"

namespace {

// One recorded request. The boundary is kept without the two leading dashes, which partsOf() and
// the mutator put back themselves.
struct Seed {
    QString name;
    QByteArray boundary;
    QByteArray body;
};

// The boundary is the first line of a recorded body.
QList<Seed> loadCorpus(const QString& dir)
{
    QList<Seed> out;
    QDirIterator it(dir, {"*.form"}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray body = f.readAll();
        const qsizetype eol = body.indexOf("\r\n");
        // A delimiter line needs at least one byte after its dashes. This also drops files without
        // a line end, where eol is -1.
        if (!body.startsWith("--") || eol < 3)
            continue;
        // For a first line of "--XYZ", eol is 5 and mid(2, 3) gives "XYZ".
        out.append({QFileInfo(f).fileName(), body.mid(2, eol - 2), body});
    }
    // The directory iterator promises no order, while the mutator picks recordings by index.
    // Without the sort, the same seed could produce other inputs on another machine.
    std::sort(out.begin(), out.end(), [](const Seed& a, const Seed& b) { return a.name < b.name; });
    return out;
}

const QList<QByteArray>& hostileValues()
{
    // Numbers at and just past the limits of 64-bit integers, text that is almost a number, deeply
    // nested or unclosed JSON, broken text encodings and very long values. The explicit length of
    // 3 keeps the zero byte inside "a\0b", which would otherwise end the string.
    static const QList<QByteArray> v{
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "18446744073709551615",
        "9007199254740991", "9007199254740992", "-1", "0", "1", "1e308", "-1e308", "NaN", "inf", "1.5", "0x10",
        "99999999999999999999999999999999999999", "", " ", "true", "null", "[]", "{}", "[1,2,3]",
        R"({"id":9223372036854775807,"gid":"9223372036854775807","page":1})",
        R"([{"id":"-9223372036854775808","title":"t"},{"ids":[9223372036854775807]}])",
        QByteArray(600, '[') + QByteArray(600, ']'), QByteArray(2000, '{'), "\xff\xfe\x00", QByteArray("a\0b", 3),
        "../../../../etc/passwd", "/proc/self/environ", "'; DROP TABLE records; --", "\xe2\x80\xae\xf0\x9f\x98\x80",
        QByteArray(70000, '9'), QByteArray(5000, 'x')};
    return v;
}

const QList<QByteArray>& nameTails()
{
    // Endings for a field name: some are proper array or object paths, others leave the brackets
    // unbalanced, reversed or empty.
    static const QList<QByteArray> v{"[]", "[0]", "[1]", "[999999]", "[x]", "[id]", "[gid]", "[0][id]", "[a][b][c][d]",
                                     "[", "]", "][", "[[", "[]]", "[a", QByteArray(40, '[') + QByteArray(40, ']'),
                                     "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"};
    return v;
}

// The parts of a body: where each header block starts and where its value starts and ends.
struct PartAt {
    // Offsets into the body. The header block starts at head, and the value runs from value up to,
    // but not including, end, where the line break before the next delimiter stands. Any edit of
    // the body makes them stale.
    qsizetype head, value, end;
};

// Finds parts by searching for delimiters, and stops at the first one that is incomplete. With
// boundary "B", the body "--B\r\nh\r\n\r\nv\r\n--B--" gives head 5, value 10 and end 11; the
// search goes on at 13, where the closing delimiter has no header block after it and ends the
// list.
QList<PartAt> partsOf(const QByteArray& body, const QByteArray& boundary)
{
    QList<PartAt> out;
    const QByteArray sep = "--" + boundary;
    qsizetype at = body.indexOf(sep);
    while (at >= 0) {
        const qsizetype head = at + sep.size() + 2;
        const qsizetype value = body.indexOf("\r\n\r\n", head);
        const qsizetype next = body.indexOf("\r\n" + sep, head);
        // A blank line found only beyond the next delimiter belongs to a later part, so this one
        // has no value that could be marked.
        if (value < 0 || next < 0 || value > next)
            break;
        out.append({head, value + 4, next});
        // Skips the line break, so that at stands on the dashes of the next delimiter.
        at = next + 2;
    }
    return out;
}

// Makes changed requests out of recorded ones. Its only state is the random generator, so the seed
// and the order of the calls decide what comes out: to get a given input again, all the inputs
// before it must be made first.
class Mutator {
public:
    explicit Mutator(quint64 seed) : rng_(seed) {}

    QByteArray mutate(const Seed& s, const QList<Seed>& all)
    {
        QByteArray b = s.body;
        // One to four changes on top of each other. Each step looks for the parts afresh, since
        // the change before it has moved them.
        const int steps = 1 + pick(4);
        for (int i = 0; i < steps; ++i)
            step(b, s.boundary, all);
        return b;
    }

private:
    // Reduces the generator's raw output directly, as the standard library's distributions may
    // give different results from one implementation to another.
    int pick(int n) { return n <= 0 ? 0 : int(rng_() % quint64(n)); }
    // The result may equal the size, which is a valid place to insert or cut but not to read.
    // Cases that read a byte therefore take it modulo the size.
    qsizetype pos(const QByteArray& b) { return b.isEmpty() ? 0 : qsizetype(rng_() % quint64(b.size() + 1)); }

    // Makes one change of ten kinds. A case that did its work returns; one that found nothing to
    // work on breaks out to the append at the end.
    void step(QByteArray& b, const QByteArray& boundary, const QList<Seed>& all)
    {
        const QList<PartAt> parts = partsOf(b, boundary);
        const PartAt* part = parts.isEmpty() ? nullptr : &parts[pick(int(parts.size()))];
        switch (pick(10)) {
        case 0: // a value becomes a hostile one
            if (part) {
                b.replace(part->value, part->end - part->value, hostileValues()[pick(int(hostileValues().size()))]);
                return;
            }
            break;
        case 1: // a name gains brackets
            if (part) {
                const qsizetype close = b.indexOf("\"", b.indexOf("name=\"", part->head) + 6);
                // The quote must lie before the value. If the search ran on past this part's
                // headers, the name is left alone.
                if (close > 0 && close < part->value) {
                    b.insert(close, nameTails()[pick(int(nameTails().size()))]);
                    return;
                }
            }
            break;
        case 2: // a part twice
            if (part) {
                b.insert(part->end + 2, b.mid(part->head - boundary.size() - 2, part->end - part->head + boundary.size() + 4));
                return;
            }
            break;
        case 3: // a part of another request
            if (!all.isEmpty()) {
                const Seed& other = all[pick(int(all.size()))];
                const QList<PartAt> theirs = partsOf(other.body, other.boundary);
                if (!theirs.isEmpty() && part) {
                    const PartAt& p = theirs[pick(int(theirs.size()))];
                    // The foreign part is wrapped in this body's boundary, as its own would not be
                    // recognised here. end + 2 is the start of the next delimiter, so the part
                    // lands between two others.
                    b.insert(part->end + 2, "--" + boundary + "\r\n" + other.body.mid(p.head, p.end - p.head) + "\r\n");
                    return;
                }
            }
            break;
        case 4: // a digit run becomes another number
            // A random start may have no digit after it, hence up to eight tries. A start inside a
            // run replaces only its tail: in "1234", starting at the 3 keeps "12" in front of the
            // new number.
            for (int tries = 0; tries < 8; ++tries) {
                qsizetype at = pos(b);
                while (at < b.size() && !(b[at] >= '0' && b[at] <= '9'))
                    ++at;
                qsizetype end = at;
                while (end < b.size() && b[end] >= '0' && b[end] <= '9')
                    ++end;
                if (end > at) {
                    static const QList<QByteArray> numbers{"9223372036854775807", "-9223372036854775808", "0", "-1",
                                                           "4611686018427387904", "1e999", "2147483648"};
                    b.replace(at, end - at, numbers[pick(int(numbers.size()))]);
                    return;
                }
            }
            break;
        case 5: { // a few bytes of the structure
            static const QByteArray alphabet("[]{}\":,\\\r\n-=;0123456789 a\0", 27);
            const qsizetype at = pos(b);
            // Every byte goes in at the same offset, so later ones end up in front of earlier
            // ones.
            for (int n = 1 + pick(6); n > 0; --n)
                b.insert(at, alphabet[pick(int(alphabet.size()))]);
            return;
        }
        case 6: // a byte flipped
            if (!b.isEmpty()) {
                // Flips a single bit of one byte.
                b[pos(b) % b.size()] ^= char(1 << pick(8));
                return;
            }
            break;
        case 7: // a stretch gone
            if (!b.isEmpty()) {
                const qsizetype at = pos(b) % b.size();
                // Removes 1 to 64 bytes, and never more than remain after at.
                b.remove(at, 1 + pick(int(std::min<qsizetype>(64, b.size() - at))));
                return;
            }
            break;
        case 8: // cut short
            b.truncate(pos(b));
            return;
        case 9: // a new field of a name every method reads
            if (part) {
                static const QList<QByteArray> names{"id", "gid", "ids", "ids[]", "page", "limit", "check_ids[]", "rows[0][id]",
                                                     "web_id", "host_id", "link_gid", "check_all", "setup[a][b]", "api"};
                b.insert(part->end + 2, "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + names[pick(int(names.size()))]
                                            + "\"\r\n\r\n" + hostileValues()[pick(int(hostileValues().size()))] + "\r\n");
                return;
            }
            break;
        }
        // Reached when the chosen case had no part, name, digit or byte to change. At most 64
        // bytes are added, so the long values do not pile up here.
        b.append(hostileValues()[pick(int(hostileValues().size()))].left(64));
    }

    std::mt19937_64 rng_;
};

} // namespace

// Both tests share one store and environment, built once in initTestCase(). fault() runs each
// request inside a transaction and rolls it back, which keeps the inputs independent of one
// another.
class RequestFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        corpus_ = loadCorpus(QStringLiteral(TV_FUZZ_CORPUS));
        // Too small a corpus would let the run pass while trying very little, and an empty one
        // would make the modulo in the changing loop divide by zero. A failure here keeps the
        // tests from running.
        QVERIFY2(corpus_.size() >= 20, qPrintable(QString::number(corpus_.size())));
        QVERIFY(dir_.isValid());
        QVERIFY2(store_.open(dir_.filePath("standin.sqlite"), "fuzz"), qPrintable(store_.lastError()));
        QString error;
        const auto seal = standin::openSealKey(store_, dir_.path(), error);
        QVERIFY2(seal, qPrintable(error));
        env_ = std::make_unique<standin::Env>(standin::Env{store_, dir_.path(), crypto::randomHex(32), *seal});
        env_->jobMs = 10;
        // The starting content is committed, so the rollbacks in fault() return to it and not to
        // an empty store.
        QVERIFY(store_.begin());
        standin::seedCollections(*env_);
        standin::handleRequest(*env_, {{"method", "api.init"}});
        standin::handleRequest(*env_, {{"method", "admin.add"}, {"username", "root"}, {"password", "pw"}, {"email", "r@x.cn"}});
        // The session is put straight into the store, so fault() can act as signed in without a
        // sign-in request.
        store_.addSession({token_, 1, crypto::randomHex(32)});
        QVERIFY(store_.commit());
    }
    void cleanupTestCase()
    {
        // The environment was built on the store, so it goes before the store is closed.
        env_.reset();
        store_.close();
    }
    void corpusDecodesWhole();
    void changedRequestsAnswerJson();

private:
    // The reply of one request body, or the reason it is a fault.
    std::optional<QString> fault(const QByteArray& body, const QByteArray& boundary, bool signIn);

    QList<Seed> corpus_;
    QTemporaryDir dir_;
    standin::Store store_;
    std::unique_ptr<standin::Env> env_;
    // Fixed for the whole run, because the stored session and every signed-in request must carry
    // the same token.
    const QString token_ = crypto::randomHex(64);
};

// Splits, decodes and handles one body. It returns a text only if the store cannot begin, the
// method throws or the reply has the wrong shape. A body refused by the splitter or the decoder
// gives nothing, as that is a proper end for a damaged request.
std::optional<QString> RequestFuzzTest::fault(const QByteArray& body, const QByteArray& boundary, bool signIn)
{
    bool tooMany = false;
    const auto parts = parseMultipart(body, boundary, standin::kMaxFormParts, &tooMany);
    if (!parts)
        return std::nullopt;
    standin::FileSink sink = [&](const FormPart& p) -> std::optional<std::string> {
        // Kept in memory's place: the method sees a path that exists, as it would on the server.
        const QString path = dir_.filePath("upload_" + QString::number(p.value.size()));
        // The path is named after the size of the value, so uploads of equal size overwrite one
        // file and the directory grows more slowly.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return std::nullopt;
        // Writes at most 1 MiB, while the name still carries the full size.
        f.write(p.value.left(1 << 20));
        return path.toStdString();
    };
    standin::DecodeResult decoded = standin::decodeForm(*parts, sink);
    if (!decoded.error.isEmpty())
        return std::nullopt;
    standin::coerceTypes(decoded.form);
    // Set after decoding, so it replaces whatever token the body held, damaged or not.
    if (signIn && decoded.form.is_object())
        decoded.form["access_token"] = token_.toStdString();
    // Nothing stays: every request starts from the same store.
    if (!store_.begin())
        return QStringLiteral("store unavailable");
    std::optional<QString> bad;
    try {
        const Json reply = standin::handleRequest(*env_, decoded.form);
        // Any integer code will do: a method that refuses the request has answered as properly as
        // one that accepts it.
        if (!reply.is_object() || !reply.contains("code") || !reply["code"].is_number_integer())
            bad = "not a reply: " + QString::fromStdString(reply.dump()).left(200);
    } catch (const std::exception& e) {
        bad = QStringLiteral("threw: %1").arg(e.what());
    }
    // Runs after a throw as well, since the catch above only notes the reason.
    store_.rollback();
    // These flags live in memory, where the rollback does not reach, so they are put back by hand
    // for the next request.
    env_->exitRequested = false;
    env_->initialised = true;
    return bad;
}

// The recorded requests themselves are well formed and served.
void RequestFuzzTest::corpusDecodesWhole()
{
    for (const Seed& s : corpus_) {
        bool tooMany = false;
        const auto parts = parseMultipart(s.body, s.boundary, standin::kMaxFormParts, &tooMany);
        // Splitting and decoding are checked here first, because fault() would pass over a
        // recording that fails either of them.
        QVERIFY2(parts && !parts->isEmpty(), qPrintable(s.name));
        const standin::DecodeResult decoded = standin::decodeForm(*parts, [](const FormPart&) { return std::string("/none"); });
        QVERIFY2(decoded.error.isEmpty(), qPrintable(s.name + ": " + decoded.error));
        QVERIFY2(!textOf(decoded.form, "method").empty(), qPrintable(s.name));
        const std::optional<QString> bad = fault(s.body, s.boundary, true);
        QVERIFY2(!bad, qPrintable(s.name + ": " + bad.value_or(QString())));
    }
}

void RequestFuzzTest::changedRequestsAnswerJson()
{
    bool ok = false;
    // ok is false when the variable is unset or not a number, and the loop then runs for 3
    // seconds.
    const int seconds = qEnvironmentVariableIntValue("TV_FUZZ_SECONDS", &ok);
    const quint64 seed = qEnvironmentVariableIsSet("TV_FUZZ_SEED") ? qEnvironmentVariable("TV_FUZZ_SEED").toULongLong()
                                                                   : quint64(QDateTime::currentMSecsSinceEpoch());
    // Printed before the first input, so the seed is known even if the program ends in the middle
    // of the run.
    qInfo("seed %llu", static_cast<unsigned long long>(seed));
    Mutator m(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    while (clock.elapsed() < qint64(ok ? seconds : 3) * 1000) {
        // Recordings are taken in turn, so each gets its share of the changes whatever the seed.
        const Seed& s = corpus_[int(runs % corpus_.size())];
        const QByteArray body = m.mutate(s, corpus_);
        // Inputs 0, 8, 16 and so on get no session token from here and go in with only what the
        // body itself holds.
        const std::optional<QString> bad = fault(body, s.boundary, runs % 8 != 0);
        if (bad) {
            const QString out = QDir::temp().filePath(QStringLiteral("request-fuzz-%1-%2.form").arg(seed).arg(runs));
            QFile f(out);
            if (f.open(QIODevice::WriteOnly))
                f.write(body);
            // Ends the test at the first fault, with the seed and the input number needed to reach
            // it again.
            QFAIL(qPrintable(QStringLiteral("%1 (from %2, seed %3, input %4, written to %5)").arg(*bad, s.name).arg(seed).arg(runs).arg(out)));
        }
        ++runs;
    }
    qInfo("%lld changed requests", static_cast<long long>(runs));
    // A run that tried nothing, as with TV_FUZZ_SECONDS set to 0, counts as a failure.
    QVERIFY(runs > 0);
}

TV_TEST_GUILESS_MAIN(RequestFuzzTest)
#include "test_request_fuzz.moc"
