/*
 * Builds ready-made package records and derives digests from text and JSON.
 */
#include "building/PackageRecords.h"

#include "core/AppGlobals.h"

#include <QCryptographicHash>

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString installKey(const Json& record)
{
    // The digest covers the dumped text, so the same fields in another key order give another key.
    return md5Hex(QString::fromStdString(json::dump(record))).left(8);
}

QString aiTileImage()
{
    // The base address is read at each call, so a record keeps the address that was set when it
    // was built.
    return AppGlobals::backendBaseUrl + QStringLiteral("/files/covers/tile_ai.png");
}

QString randomTileImage()
{
    return AppGlobals::backendBaseUrl + QStringLiteral("/files/covers/tile_random.png");
}

Json aiPackageRecord()
{
    Json r = Json::object();
    r["name"] = "AI智能建站";
    r["is_basic"] = true;
    r["version"] = "25.10.15";
    r["desc"] = "通过自定义指令，利用AI自动搭建H5宣传站";
    r["image"] = aiTileImage().toStdString();
    return r;
}

Json randomPackageRecord(std::int64_t total, const Json& gids)
{
    Json r = Json::object();
    r["md5"] = "";
    r["name"] = "随机站包";
    r["base"] = "Rand";
    r["version"] = "25.07.09";
    r["desc"] = "将从站包分组里面随机抽取安装相应的主题站包";
    r["image"] = randomTileImage().toStdString();
    r["total"] = total;
    // Anything but an array becomes an empty one, so "gids" always holds a list.
    r["gids"] = gids.is_array() ? gids : Json::array();
    return r;
}
