#include "methods/Support.h"

#include "methods/Sheets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace standin {

QString stripTags(QString html)
{
    static const QRegularExpression tags("<[^>]*>");
    return html.remove(tags).simplified();
}

QString ensureSubdir(const Env& env, const QString& sub)
{
    const QString dir = env.dataDir + "/" + sub;
    QDir().mkpath(dir);
    return dir;
}

std::optional<QString> confined(const QString& path, const QString& root)
{
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    const QString canon = QFileInfo(path).canonicalFilePath();
    if (canonRoot.isEmpty() || canon.isEmpty() || !canon.startsWith(canonRoot + "/"))
        return std::nullopt;
    return canon;
}

std::optional<QByteArray> readLocalFile(const QString& path, qint64 maxBytes)
{
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile() || fi.size() > maxBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString safeFileName(QString name)
{
    name = name.section('/', -1).section('\\', -1);
    static const QRegularExpression bad(R"([^\w.\-]+)", QRegularExpression::UseUnicodePropertiesOption);
    name.replace(bad, "_");
    while (name.startsWith('.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = "file";
    return name.right(80);
}

QList<QStringList> readCsv(const QByteArray& bytes)
{
    QList<QStringList> rows;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row << cell;
            cell.clear();
        } else if (ch == '\n' || ch == '\r') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row << cell;
            cell.clear();
            if (!(row.size() == 1 && row[0].isEmpty()))
                rows << row;
            row.clear();
        } else {
            cell += ch;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

std::optional<QString> writeExport(const Env& env, const QString& name, const QByteArray& bytes)
{
    const QString path = ensureSubdir(env, "exports") + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

QString passwordHash(const QByteArray& salt, const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

Json domainList(const QString& text)
{
    Json out = Json::array();
    for (const QString& d : text.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts))
        out.push_back(d.toStdString());
    return out;
}

std::optional<Json> readUploadedTable(Call& c, QList<QStringList>& rows)
{
    auto path = confined(qtextOf(c.form, "file"), uploadDir(c.env.dataDir));
    if (!path)
        return fail(1, QStringLiteral("文件不存在"));
    auto table = readTableFile(*path, 64 << 20);
    if (!table)
        return fail(1, QStringLiteral("请使用.xlsx或.csv格式的表格"));
    rows = std::move(*table);
    return std::nullopt;
}

} // namespace standin
