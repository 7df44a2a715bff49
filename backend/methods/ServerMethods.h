#pragma once
// The status socket's frames, with the server methods they report on.
#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace standin {

class Store;

// The servers by name, read once for all watchers of one tick.
QHash<QString, Json> hostsByName(const Store& store);

// The next frame for a watcher of the server called name. host: its record, or null when there is none.
// frames: how many were sent before; log: the watcher's panel log, which the frame may extend.
Json statusFrame(const Json* host, const QString& name, int frames, QStringList& log);

} // namespace standin
