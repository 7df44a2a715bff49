/*
 * Splits a multipart/form-data body into its parts by walking from one delimiter to the next with
 * a byte offset and copying out headers and content on the way. multipartBoundary takes the
 * boundary from the Content-Type value, and parseMultipart needs that text to find the delimiters.
 * Parsing ends with nullopt at the first departure from the expected framing, so a caller gets the
 * full list or no list.
 */
#include "FormParser.h"

namespace {

// Value of a parameter such as name="x" in a content-disposition line.
std::optional<QByteArray> param(const QByteArray& line, const QByteArray& key)
{
    qsizetype at = 0;
    while ((at = line.indexOf(key + "=\"", at)) >= 0) {
        // Must start a parameter, not end another name ("filename" holds "name").
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';') {
            qsizetype start = at + key.size() + 2;
            qsizetype end = line.indexOf('"', start);
            if (end < 0)
                return std::nullopt;
            return line.mid(start, end - start);
        }
        // Steps past the rejected hit so that the search moves on; staying put would find the same
        // place forever.
        at += key.size();
    }
    return std::nullopt;
}

} // namespace

QByteArray multipartBoundary(const QByteArray& contentType)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return {};
    qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = contentType.mid(at + 9);
    if (qsizetype semi = b.indexOf(';'); semi >= 0)
        b.truncate(semi);
    b = b.trimmed();
    if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
        b = b.mid(1, b.size() - 2);
    return b;
}

std::optional<QList<FormPart>> parseMultipart(const QByteArray& body, const QByteArray& boundary,
                                              qsizetype maxParts, bool* tooMany)
{
    if (tooMany)
        *tooMany = false;
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delim = "--" + boundary;
    QList<FormPart> parts;
    qsizetype at = body.indexOf(delim);
    if (at != 0)
        return std::nullopt;
    // At the top of each round, at stands on the first byte of a delimiter.
    while (true) {
        at += delim.size();
        if (body.mid(at, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        FormPart part;
        const QList<QByteArray> lines = body.mid(at, headEnd - at).split('\n');
        bool sawDisposition = false;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            part.rawHeaders.append(line);
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-disposition:")) {
                sawDisposition = true;
                if (auto n = param(line, "name"))
                    part.name = *n;
                if (auto f = param(line, "filename")) {
                    part.filename = *f;
                    part.isFile = true;
                }
            } else if (lower.startsWith("content-type:")) {
                part.contentType = line.mid(13).trimmed();
            }
        }
        if (!sawDisposition)
            return std::nullopt;
        qsizetype contentStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so content keeps its own
        // trailing line breaks but not this one.
        qsizetype next = body.indexOf("\r\n" + delim, contentStart);
        if (next < 0)
            return std::nullopt;
        part.value = body.mid(contentStart, next - contentStart);
        // Tested before appending: with maxParts 2, the third part is read and then refused.
        if (maxParts > 0 && parts.size() >= maxParts) {
            if (tooMany)
                *tooMany = true;
            return std::nullopt;
        }
        parts.append(std::move(part));
        // Skips only the line break, which puts at on the dashes of the next delimiter again.
        at = next + 2;
    }
}
