/*
 * Turns workbook and CSV files into rows of texts, and rows back into workbooks. Reading a
 * workbook goes through its zip archive: the shared string table is loaded first, then the first
 * sheet's part is found and walked as an XML stream, its string cells looked up in that table.
 * Writing hands each text to libxlsxwriter. The table file reader sits on top, choosing the parser
 * by file suffix and turning a failure into a message for the user. Nothing is kept between calls.
 */
#include "methods/Sheets.h"

#include "methods/Support.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>

#include <xlsxwriter.h>
#include <zip.h>

namespace standin {
namespace {

constexpr int kMaxCellChars = 32767;
// Unpacked parts over this are refused: a small archive may unpack to gigabytes.
constexpr zip_uint64_t kMaxPartBytes = 64u << 20;

// Gives the whole part or nothing: a missing part, one of unknown or excessive size and one that
// ends early all give nullopt.
std::optional<QByteArray> readPart(zip_t* z, const char* name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size is checked before the buffer is allocated, so an oversized part costs no
    // memory.
    if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
        return std::nullopt;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen(z, name, 0), zip_fclose);
    if (!f)
        return std::nullopt;
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    // zip_fread may deliver less than asked for, hence the loop. The buffer starts uninitialized,
    // so a short part must fail rather than be returned half filled.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - zip_uint64_t(got));
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return out;
}

// The texts of the shared string table, in order; rich text runs joined, phonetic hints left out.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString cur;
    int phonetic = 0;
    // A sheet cannot use more strings than it has cells.
    while (!r.atEnd() && out.size() <= kSheetMaxCells) {
        r.readNext();
        if (r.isStartElement()) {
            // A string may hold several "t" runs, so cur is emptied at the start of "si" and
            // stored at its end. An empty "si" still adds an entry, because cells refer to strings
            // by position.
            if (r.name() == u"si")
                cur.clear();
            else if (r.name() == u"rPh")
                ++phonetic;
            else if (r.name() == u"t" && phonetic == 0)
                cur += r.readElementText();
        } else if (r.isEndElement()) {
            if (r.name() == u"si")
                out << cur;
            else if (r.name() == u"rPh")
                --phonetic;
        }
    }
    return out;
}

// "BC12" -> column 54 (0-based); -1 when there are no letters.
int columnOf(QStringView ref)
{
    // Letters count as digits from 1 to 26: B gives 2, C gives 2 * 26 + 3 = 55, and less one that
    // is 54. Stopping after three letters also keeps col from overflowing.
    int col = 0, letters = 0;
    for (QChar ch : ref) {
        if (ch >= u'A' && ch <= u'Z')
            col = col * 26 + (ch.unicode() - u'A' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters ? col - 1 : -1;
}

// The path of the first sheet inside the archive, as the workbook and its relations name it.
QString firstSheetPath(zip_t* z)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    auto book = readPart(z, "xl/workbook.xml");
    auto rels = readPart(z, "xl/_rels/workbook.xml.rels");
    if (!book || !rels)
        return fallback;
    QString rid;
    // The sheet's "id" attribute is matched without its namespace prefix; it leads to the relation
    // that holds the path.
    for (QXmlStreamReader r(*book); !r.atEnd() && rid.isEmpty();)
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"sheet")
            for (const auto& a : r.attributes())
                if (a.name() == u"id")
                    rid = a.value().toString();
    for (QXmlStreamReader r(*rels); !r.atEnd();)
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship"
            && r.attributes().value("Id") == rid) {
            QString target = r.attributes().value("Target").toString();
            // A target with a leading slash counts from the archive's root, where entry names have
            // no slash. Others are relative to xl/: "worksheets/sheet2.xml" becomes
            // "xl/worksheets/sheet2.xml".
            if (target.startsWith('/'))
                return target.mid(1);
            return "xl/" + target;
        }
    return fallback;
}

} // namespace

bool writeXlsx(const QString& path, const Sheet& rows)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool good = sheet != nullptr;
    for (qsizetype r = 0; good && r < rows.size(); ++r)
        for (qsizetype c = 0; good && c < rows[r].size(); ++c) {
            const QByteArray text = rows[r][c].left(kMaxCellChars).toUtf8();
            good = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr) == LXW_NO_ERROR;
        }
    // Closing writes the file and frees the workbook, so it must come before the test of good and
    // run even after a failed cell.
    return workbook_close(book) == LXW_NO_ERROR && good;
}

QString sheetTooLarge()
{
    return QStringLiteral("表格过大（最多%1列、%2行）").arg(kSheetMaxColumns).arg(kSheetMaxRows);
}

std::optional<Sheet> readXlsx(const QString& path, QString* refusal)
{
    int error = 0;
    const QByteArray file = QFile::encodeName(path);
    std::unique_ptr<zip_t, int (*)(zip_t*)> z(zip_open(file.constData(), ZIP_RDONLY, &error), zip_close);
    if (!z)
        return std::nullopt;
    const auto strings = readPart(z.get(), "xl/sharedStrings.xml");
    // A workbook without shared strings is still valid, for instance one that holds only numbers.
    const QStringList shared = strings ? sharedStrings(*strings) : QStringList();
    const auto xml = readPart(z.get(), firstSheetPath(z.get()).toUtf8().constData());
    if (!xml)
        return std::nullopt;
    Sheet rows;
    QStringList row;
    int col = 0;
    qsizetype cells = 0; // held by the rows so far, padding included
    QString type;
    QXmlStreamReader r(*xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"row") {
                row.clear();
                col = 0;
            } else if (r.name() == u"c") {
                const int at = columnOf(r.attributes().value("r"));
                // A cell without a usable reference takes the running column, which each closing
                // "c" moves on by one.
                col = at >= 0 && at < 16384 ? at : col;
                type = r.attributes().value("t").toString();
            } else if (r.name() == u"v" || (r.name() == u"t" && type == u"inlineStr")) {
                QString text = r.readElementText();
                if (type == u"s")
                    text = shared.value(text.toInt());
                else if (type == u"b")
                    text = text == u"1" ? QStringLiteral("1") : QStringLiteral("0");
                // Judged before padding: one cell far to the right would otherwise cost a row of empty ones.
                if (col >= kSheetMaxColumns || cells + std::max<qsizetype>(0, col + 1 - row.size()) > kSheetMaxCells
                    || rows.size() >= kSheetMaxRows) {
                    if (refusal)
                        *refusal = sheetTooLarge();
                    return std::nullopt;
                }
                // Counts the padding and the new cell: with 2 texts in the row and col 5, 6 - 2 =
                // 4 are added. A further text for a filled cell adds 0.
                cells += std::max<qsizetype>(0, col + 1 - row.size());
                while (row.size() < col)
                    row << QString();
                // Several "t" runs of one inline string arrive one by one and are joined in the
                // same cell.
                if (row.size() == col)
                    row << text;
                else
                    row[col] += text;
            }
        } else if (r.isEndElement()) {
            if (r.name() == u"c")
                ++col;
            else if (r.name() == u"row" && (rows.size() < kSheetMaxRows || !row.isEmpty()))
                rows << row; // empty rows past the bound (formatting only) are not kept
        }
    }
    // The loop also ends on malformed XML, so rows read up to there are dropped. refusal stays
    // untouched, which lets readTableFile give its own reason.
    if (r.hasError())
        return std::nullopt;
    // Only trailing blank rows go; those between filled rows stay, so later rows keep their index.
    while (!rows.isEmpty() && rows.last().join(QString()).isEmpty())
        rows.removeLast();
    return rows;
}

std::optional<QString> writeSheetExport(const Env& env, const QString& name, const Sheet& rows)
{
    // An earlier export of the same name is replaced.
    const QString path = ensureSubdir(env, "exports") + "/" + name;
    if (!writeXlsx(path, rows))
        return std::nullopt;
    return path;
}

std::optional<Sheet> readTableFile(const QString& path, qint64 maxBytes, QString* refusal)
{
    QString why;
    std::optional<Sheet> rows;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix != u"xlsx" && suffix != u"csv")
        why = QStringLiteral("请使用.xlsx或.csv格式的表格");
    else if (!info.isFile())
        why = QStringLiteral("文件无法读取");
    else if (info.size() > maxBytes)
        why = tooLargeText(maxBytes);
    else if (info.size() == 0)
        why = QStringLiteral("文件内容为空");
    else if (suffix == u"xlsx") {
        rows = readXlsx(path, &why);
        // An empty why means readXlsx gave no reason of its own, such as the size refusal.
        if (!rows && why.isEmpty())
            why = QStringLiteral("文件不是有效的xlsx表格");
    } else if (auto bytes = readLocalFile(path, maxBytes)) {
        rows = readCsv(*bytes, why);
    } else {
        why = QStringLiteral("文件无法读取");
    }
    // On success the caller's refusal is left as it was.
    if (!rows && refusal)
        *refusal = why;
    return rows;
}

} // namespace standin
