/*
 * Turns paths and bytes that come with a request into something the backend can use: vets file
 * paths, decodes text, parses CSV, builds and recognises gzipped tar packages, and hashes and
 * compares strings. A path named by a client goes through userFilePath and then readLocalFile,
 * while an uploaded table is first confined to the upload directory and may be deleted once read.
 * Where the user needs a reason, it travels in a refusal parameter or as the returned text.
 * Nothing is remembered between calls except constant patterns and lists; lasting effects are on
 * disk.
 */
#include "methods/Support.h"

#include "methods/Sheets.h"

#include "core/KeyFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStringDecoder>

#include <iconv.h>
#include <sys/stat.h>
#include <zlib.h>

namespace standin {

QString stripTags(QString html)
{
    // Tags vanish without leaving a space, so "<b>a</b><i>b</i>" becomes "ab". A "<" with no later
    // ">" stays, and entities are not decoded.
    static const QRegularExpression tags("<[^>]*>");
    return html.remove(tags).simplified();
}

QString ensureSubdir(const Env& env, const QString& sub)
{
    const QString dir = env.dataDir + "/" + sub;
    // Creates missing parents too and accepts a directory that already exists, so callers need no
    // check of their own.
    QDir().mkpath(dir);
    return dir;
}

std::optional<QString> confined(const QString& path, const QString& root)
{
    // Canonical paths have symbolic links and ".." resolved, and are empty for something that does
    // not exist, so a missing root or file is refused. The slash added to the root keeps
    // "/data/up" from matching "/data/upper/x"; the root itself is refused as well.
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    const QString canon = QFileInfo(path).canonicalFilePath();
    if (canonRoot.isEmpty() || canon.isEmpty() || !canon.startsWith(canonRoot + "/"))
        return std::nullopt;
    return canon;
}

// The bound is inclusive, and an empty file gives an empty array rather than nullopt.
std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes)
{
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() > maxBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size said may lie (a file still growing): never read past the bound.
    QByteArray bytes = f.read(maxBytes + 1);
    // One byte more than allowed was asked for: with a bound of 10, receiving 11 bytes proves the
    // file is too long.
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

namespace {

// Expects canon to be canonical already. Unlike confined, it counts the directory itself as
// inside; a directory that does not exist contains nothing.
bool inside(const QString& canon, const QString& dir)
{
    const QString root = QFileInfo(dir).canonicalFilePath();
    return !root.isEmpty() && (canon == root || canon.startsWith(root + u'/'));
}

// Whether the file st describes is one of the files under dir (other than those under except): a hard link
// has a path of its own, so the file itself is compared.
bool sameFileUnder(const struct stat& st, const QString& dir, const QString& except = {})
{
    // Walks the whole tree, hidden files included, which is why userFilePath asks only when a file
    // has more than one link.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A plain text comparison: except must be spelled with the same leading path as dir, since
        // the iterator builds its paths from dir.
        if (!except.isEmpty() && path.startsWith(except + u'/'))
            continue;
        struct stat other {};
        // Device and inode together identify a file whatever its name. lstat looks at the entry
        // itself, so a symbolic link does not count as its target.
        if (::lstat(QFile::encodeName(path).constData(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

bool isAcceptedImage(const QString& path)
{
    QImageReader reader(path);
    // The bytes decide, not the extension: a PNG named "a.txt" passes and a text file named
    // "a.png" does not.
    reader.setDecideFormatFromContent(true);
    static const QList<QByteArray> kinds{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    return reader.canRead() && kinds.contains(reader.format().toLower());
}

} // namespace

// Checks run in the order existence, forbidden place, kind, size, and the first that fails sets
// refusal. On success the canonical path is returned, which callers should open instead of the one
// given.
std::optional<QString> userFilePath(const Env& env, const QString& path, UserFile kind, qint64 maxBytes, QString& refusal)
{
    // A relative path would depend on the working directory of the backend, so it is treated like
    // a missing file.
    const QString canon = path.isEmpty() || QDir::isRelativePath(path) ? QString() : QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (canon.isEmpty() || ::stat(QFile::encodeName(canon).constData(), &st) != 0) {
        refusal = QStringLiteral("文件不存在");
        return std::nullopt;
    }
    // The backend's own files (its keys, database and uploads) and the application's keys and preferences are
    // never read on a client's word; neither are the system's live files and devices.
    const bool ownFile = (inside(canon, env.dataDir) && !inside(canon, env.dataDir + "/exports"))
        || inside(canon, keyfiles::configDir())
        || (st.st_nlink > 1 && (sameFileUnder(st, env.dataDir, env.dataDir + "/exports") || sameFileUnder(st, keyfiles::configDir())));
    // The last test also turns away directories, pipes and sockets wherever they lie.
    const bool systemFile = inside(canon, "/proc") || inside(canon, "/sys") || inside(canon, "/dev") || !S_ISREG(st.st_mode);
    if (ownFile || systemFile) {
        refusal = QStringLiteral("不能读取该文件");
        return std::nullopt;
    }
    const QString suffix = QFileInfo(canon).suffix().toLower();
    // Text and tables are judged by the lowercased last suffix, so "a.b.CSV" is a table; images
    // are judged by content.
    const bool rightKind = kind == UserFile::Text    ? suffix == u"txt"
                           : kind == UserFile::Table ? suffix == u"xlsx" || suffix == u"csv"
                                                     : isAcceptedImage(canon);
    if (!rightKind) {
        refusal = kind == UserFile::Text    ? QStringLiteral("只能导入txt文本文件")
                  : kind == UserFile::Table ? QStringLiteral("请使用.xlsx或.csv格式的表格")
                                            : QStringLiteral("请选择图片文件");
        return std::nullopt;
    }
    if (qint64(st.st_size) > maxBytes) {
        refusal = tooLargeText(maxBytes);
        return std::nullopt;
    }
    return canon;
}

std::optional<QByteArray> readUserFile(const Env& env, const QString& path, UserFile kind, qint64 maxBytes, QString& refusal)
{
    // userFilePath has filled in refusal when it fails; readLocalFile gives no reason, so one is
    // set below.
    const auto canon = userFilePath(env, path, kind, maxBytes, refusal);
    if (!canon)
        return std::nullopt;
    auto bytes = readLocalFile(*canon, maxBytes);
    if (!bytes)
        refusal = QStringLiteral("文件无法读取");
    return bytes;
}

namespace {

std::optional<QString> fromGb18030(const QByteArray& bytes)
{
    iconv_t cd = ::iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Two bytes become at most three, four at most four.
    QByteArray out(bytes.size() * 2 + 4, Qt::Uninitialized);
    // iconv takes a non-const pointer for its input but does not change the bytes.
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* to = out.data();
    size_t outLeft = size_t(out.size());
    // An invalid or cut-off sequence makes iconv return -1, so the text is converted whole or not
    // at all.
    const bool good = ::iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1) && inLeft == 0;
    ::iconv_close(cd);
    if (!good)
        return std::nullopt;
    // outLeft is the unused room: 4 bytes of input get a 12-byte buffer, and if they become 6
    // bytes of UTF-8, 6 are cut off.
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // Stateless means no further chunk will follow, so a UTF-8 character cut off at the end counts
    // as an error.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Decoding happens as the result is turned into a QString, so hasError is meaningful only
    // afterwards.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decodeText(const QByteArray& bytes, QString& refusal)
{
    std::optional<QString> text;
    // A byte order mark settles the encoding, with no fallback, and is cut off so that it does not
    // end up in the text. Without one, strict UTF-8 goes first: much UTF-8 text would also pass as
    // GB18030 and come out as wrong characters.
    if (bytes.startsWith("\xFF\xFE"))
        text = decodeStrict(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodeStrict(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = decodeStrict(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    else if (!(text = decodeStrict(QStringConverter::Utf8, bytes)))
        text = fromGb18030(bytes);
    if (!text) {
        refusal = QStringLiteral("文件编码无法识别（请使用UTF-8或GBK编码）");
        return std::nullopt;
    }
    // Text has no control characters but line breaks, tabs and form feeds: anything else is binary data.
    for (QChar ch : *text)
        if ((ch.unicode() < 0x20 && ch != u'\n' && ch != u'\r' && ch != u'\t' && ch != u'\f') || ch.unicode() == 0x7F) {
            refusal = QStringLiteral("文件不是文本文件");
            return std::nullopt;
        }
    // Zero bytes decode as valid UTF-8 and so are refused here, as is text of nothing but
    // whitespace.
    if (text->trimmed().isEmpty()) {
        refusal = QStringLiteral("文件内容为空");
        return std::nullopt;
    }
    return text;
}

QString safeFileName(QString name)
{
    // Both separators are cut, so "C:\docs\a.txt" gives "a.txt" on any platform.
    name = name.section('/', -1).section('\\', -1);
    static const QRegularExpression bad(R"([^\w.\-]+)", QRegularExpression::UseUnicodePropertiesOption);
    // Each run of other characters becomes one underscore: "a (1).txt" turns into "a_1_.txt".
    // Letters of all scripts are kept.
    name.replace(bad, "_");
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = "file";
    // Cuts from the front, so the extension survives.
    return name.right(80);
}

QString uploadedFileName(const QString& storedPath)
{
    const QString stored = QFileInfo(storedPath).fileName();
    const qsizetype cut = stored.indexOf(u'_');
    // Only the first underscore divides: "12_a_b.csv" gives "a_b.csv". A name with none, or
    // starting with one, is returned whole.
    return cut > 0 ? stored.mid(cut + 1) : stored;
}

QString aboutFile(const QString& name, const QString& reason)
{
    // Both values go into one arg call, so a "%1" inside a file name is not replaced in turn.
    return name.isEmpty() ? reason : QStringLiteral("%1：%2").arg(name.left(80), reason);
}

// Whole megabytes, rounded down but at least 1: 5242880 bytes reads as 5, 500000 as 1.
QString tooLargeText(qint64 maxBytes) { return QStringLiteral("文件过大（最多%1MB）").arg(std::max<qint64>(1, maxBytes >> 20)); }

// Reads character by character, with quoted telling whether commas and line breaks are data or
// separators. Rows may differ in length, and cells are not trimmed.
std::optional<QList<QStringList>> readCsv(const QByteArray& bytes, QString& refusal)
{
    QList<QStringList> rows;
    const std::optional<QString> decoded = decodeText(bytes, refusal);
    if (!decoded)
        return std::nullopt;
    const QString& text = *decoded;
    QStringList row;
    QString cell;
    bool quoted = false;
    qsizetype cells = 0;
    bool tooLarge = false;
    // A lambda cannot leave readCsv, so it only raises tooLarge, which the code after each call
    // checks.
    auto endCell = [&] {
        row << cell;
        cell.clear();
        tooLarge = tooLarge || ++cells > kSheetMaxCells || row.size() > kSheetMaxColumns;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // A doubled quote inside quotes is one literal quote: "a""b" within quotes gives a"b.
            // The second is skipped so that it does not close the cell.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == '"') {
            // A quote opens quoting even in the middle of a cell, so ab"c,d" is the single cell
            // abc,d.
            quoted = true;
        } else if (ch == ',') {
            endCell();
        } else if (ch == '\n' || ch == '\r') {
            // CR LF counts as one line end; a lone CR or LF also ends the row.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endCell();
            // A blank line yields one empty cell and is dropped, while a line holding just ","
            // yields two and is kept.
            if (!(row.size() == 1 && row[0].isEmpty()))
                rows << row;
            row.clear();
        } else {
            cell += ch;
        }
        if (tooLarge || rows.size() > kSheetMaxRows) {
            refusal = sheetTooLarge();
            return std::nullopt;
        }
    }
    if (quoted) {
        refusal = QStringLiteral("CSV格式错误：引号没有闭合");
        return std::nullopt;
    }
    // Handles a last line without a line break. A final "a," leaves an empty cell but a row that
    // is not empty, so it still gets its second cell.
    if (!cell.isEmpty() || !row.isEmpty()) {
        endCell();
        rows << row;
    }
    // The endCell just above ran after the loop's own check.
    if (tooLarge) {
        refusal = sheetTooLarge();
        return std::nullopt;
    }
    return rows;
}

// Overwrites an export of the same name; a short write counts as failure. The exports directory is
// the part of the data directory that userFilePath leaves readable.
std::optional<QString> writeExport(const Env& env, const QString& name, const QByteArray& bytes)
{
    const QString path = ensureSubdir(env, "exports") + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

namespace {

constexpr int kTarBlock = 512;

// One ustar header block for a plain file.
QByteArray tarHeader(const QByteArray& name, qint64 size)
{
    QByteArray h(kTarBlock, '\0');
    // Copies no more than the field holds and adds no terminator; the zero-filled block supplies
    // it.
    auto put = [&](int at, int width, const QByteArray& v) { std::copy_n(v.constData(), std::min<qsizetype>(width, v.size()), h.data() + at); };
    // Callers ask for one digit less than the field width, leaving a NUL at the end: 0644 in 8
    // bytes becomes "0000644".
    auto octal = [](qint64 v, int digits) { return QByteArray::number(v, 8).rightJustified(digits, '0'); };
    put(0, 100, name.left(99));
    put(100, 8, octal(0644, 7));
    put(108, 8, octal(0, 7));
    put(116, 8, octal(0, 7));
    put(124, 12, octal(size, 11));
    // A fixed modification time keeps the result the same for the same name and bytes.
    put(136, 12, octal(0, 11));
    // The checksum is defined with its own field read as spaces, so these go in first and the sum
    // is taken after all other fields are set.
    put(148, 8, QByteArray(8, ' '));
    h[156] = '0';
    put(257, 6, QByteArray("ustar", 6));
    put(263, 2, "00");
    unsigned sum = 0;
    for (char ch : h)
        sum += uchar(ch);
    // Six digits, a NUL and a space: a sum of 5000 is written as "011610".
    put(148, 8, octal(sum, 6) + QByteArray("\0 ", 2));
    return h;
}

} // namespace

QByteArray packageFile(const QString& name, const QByteArray& bytes)
{
    QByteArray tar = tarHeader(name.toUtf8(), bytes.size()) + bytes;
    // Pads the data to a full block: 700 bytes plus the header make 1212, so 324 zeros bring it to
    // 1536. The outer remainder gives 0 when nothing is needed.
    tar += QByteArray((kTarBlock - tar.size() % kTarBlock) % kTarBlock, '\0');
    // Two zero blocks mark the end of a tar archive.
    tar += QByteArray(2 * kTarBlock, '\0');
    z_stream z{};
    // 16 + 15 window bits: a gzip wrapper (no name, time 0) around the deflate stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound needs the initialised stream; room of that size lets a single deflate call with
    // Z_FINISH complete.
    QByteArray out(qsizetype(deflateBound(&z, uLong(tar.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(tar.data());
    z.avail_in = uInt(tar.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return done ? out : QByteArray();
}

// An empty string means the package is accepted; anything else is the reason for refusing it.
QString packageRefusal(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    QFile f(path);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取");
    if (info.size() == 0)
        return QStringLiteral("文件内容为空");
    if (info.size() > maxBytes)
        return tooLargeText(maxBytes);
    const QString notPackage = QStringLiteral("不是网站包（应为gzip压缩的tar文件）");
    // Unpacks only as far as the first tar block, which must be a ustar header.
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return notPackage;
    QByteArray head(kTarBlock, '\0');
    z.next_out = reinterpret_cast<Bytef*>(head.data());
    z.avail_out = uInt(head.size());
    int state = Z_OK;
    // At most 64 chunks of 16 KB, so 1 MB of compressed input is the most that is read in search
    // of the first 512 bytes.
    for (int reads = 0; z.avail_out > 0 && state == Z_OK && reads < 64; ++reads) {
        QByteArray chunk = f.read(16 << 10);
        if (chunk.isEmpty())
            break;
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = uInt(chunk.size());
        // Stops once the block is full, so a huge archive costs no more than a small one to check.
        while (z.avail_in > 0 && z.avail_out > 0 && state == Z_OK)
            state = inflate(&z, Z_NO_FLUSH);
    }
    const bool whole = z.avail_out == 0;
    inflateEnd(&z);
    // The stream may end right after filling the block. The magic sits at 257, where tarHeader
    // writes it; five characters are compared, so what follows "ustar" does not matter.
    if (!whole || (state != Z_OK && state != Z_STREAM_END) || !head.mid(257, 5).startsWith("ustar"))
        return notPackage;
    return {};
}

QString passwordHash(const QByteArray& salt, const QString& password)
{
    // Salt first, then the UTF-8 password, as 64 lowercase hex digits. Changing the order or
    // encoding would stop earlier hashes from matching.
    return QString::fromLatin1(QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    // Differences are gathered over the full length instead of stopping at the first, so the time
    // taken does not tell where two texts of equal length differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

Json domainList(const QString& text)
{
    Json out = Json::array();
    // Runs of semicolons and whitespace separate: "a.com; b.com" gives two entries. Empty text
    // gives an empty array, and duplicates stay.
    for (const QString& d : text.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts))
        out.push_back(d.toStdString());
    return out;
}

// Returns nullopt on success and a failure reply otherwise; rows is replaced only on success. With
// keep set, a table that was read stays on disk for a later call.
std::optional<Json> readUploadedTable(Call& c, QList<QStringList>& rows, bool keep)
{
    // The path comes from the form, so it must resolve to something within the upload directory.
    auto path = confined(qtextOf(c.form, "file"), uploadDir(c.env.dataDir));
    if (!path)
        return fail(1, QStringLiteral("文件不存在"));
    QString refusal;
    auto table = readTableFile(*path, kMaxImportBytes, &refusal);
    // A refused sheet is not asked for again, and a read one only by the step that follows.
    if (!table || !keep)
        QFile::remove(*path);
    if (!table)
        return fail(1, aboutFile(uploadedFileName(*path), refusal));
    rows = std::move(*table);
    return std::nullopt;
}

} // namespace standin
