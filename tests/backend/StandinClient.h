#pragma once
// Small synchronous client for the stand-in's tests: posts a request map as the application would (same
// field encoding) but with full control over the token, and reads raw HTTP.
#include "core/Json.h"
#include "core/Transport.h"

#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace standintest {

// Test mode puts every test process's standard folders under one ~/.qttest, which concurrent test runs of
// other suites empty at will; a home of our own keeps the shared key file steady for this run.
inline void privateHome()
{
    static QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
}

inline Json post(quint16 port, const Json& request, const QByteArray& rawBody = {}, const QByteArray& contentType = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/api_v1").arg(port)));
    QNetworkReply* reply = nullptr;
    if (!rawBody.isNull()) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = nam.post(req, rawBody);
    } else {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& f : transport::encodeFields(request)) {
            QHttpPart part;
            if (f.isFile) {
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               "form-data; name=\"" + f.name + "\"; filename=\""
                                   + transport::uploadFileName(f.filePath).toUtf8() + "\"");
                QFile file(f.filePath);
                file.open(QIODevice::ReadOnly);
                part.setBody(file.readAll());
            } else {
                part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + f.name + "\"");
                part.setBody(f.value);
            }
            multi->append(part);
        }
        reply = nam.post(req, multi);
        multi->setParent(reply);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    const bool okStatus = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!okStatus)
        return Json{{"code", 101}, {"msg", "transport"}};
    auto parsed = json::parse(body.toStdString());
    return parsed ? *parsed : Json{{"code", 102}, {"msg", body.toStdString()}};
}

// One raw GET with the path exactly as written (no client-side normalisation); gives status and body. The
// server may run on this thread, so everything waits in an event loop, never in a blocking call.
inline std::pair<int, QByteArray> rawGet(quint16 port, const QByteArray& path)
{
    QTcpSocket s;
    QByteArray all;
    QEventLoop loop;
    QObject::connect(&s, &QTcpSocket::connected, &loop, [&] {
        s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
    });
    // The server keeps the connection open: stop once the headers and Content-Length bytes are in.
    QObject::connect(&s, &QTcpSocket::readyRead, &loop, [&] {
        all += s.readAll();
        const qsizetype head = all.indexOf("\r\n\r\n");
        if (head < 0)
            return;
        qint64 length = 0;
        for (const QByteArray& line : all.left(head).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (all.size() - head - 4 >= length)
            loop.quit();
    });
    QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&s, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    s.connectToHost("127.0.0.1", port);
    loop.exec();
    all += s.readAll();
    const int status = all.mid(9, 3).toInt();
    const qsizetype at = all.indexOf("\r\n\r\n");
    return {status, at < 0 ? QByteArray() : all.mid(at + 4)};
}

// A site package file at path as a panel exports one: a gzip-compressed tar of one page, made by tar itself.
// Its bytes, empty on failure.
inline QByteArray makePackage(const QString& path, const QByteArray& page = "<?php echo 1;")
{
    QTemporaryDir src;
    QFile f(src.filePath("index.php"));
    if (!f.open(QIODevice::WriteOnly) || f.write(page) != page.size())
        return {};
    f.close();
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), path, QStringLiteral("-C"), src.path(), QStringLiteral("index.php")});
    if (!tar.waitForFinished(10000) || tar.exitCode() != 0)
        return {};
    QFile out(path);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

} // namespace standintest
