#pragma once
// Decodes a multipart/form-data body into its parts, in order.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct FormPart {
    QByteArray name;
    QByteArray value;      // content (text fields and file contents alike)
    QByteArray filename;   // set for file parts
    QByteArray contentType;
    bool isFile = false;
    // Raw header lines as received, for tests that check their exact form.
    QList<QByteArray> rawHeaders;
};

// The boundary of a Content-Type value, or empty.
QByteArray multipartBoundary(const QByteArray& contentType);
// nullopt when the body is not a well-formed multipart body for that boundary. With maxParts, splitting stops
// at the part after it: nullopt with *tooMany set (a request of a million tiny parts costs no more than the bound).
std::optional<QList<FormPart>> parseMultipart(const QByteArray& body, const QByteArray& boundary,
                                              qsizetype maxParts = 0, bool* tooMany = nullptr);
