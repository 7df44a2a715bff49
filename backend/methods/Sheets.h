#pragma once
// Spreadsheets as the pages exchange them: .xlsx written with libxlsxwriter and read with libzip, .csv as
// well where a page accepts it. A sheet is a list of rows of cell texts.
#include "methods/MethodTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace standin {

using Sheet = QList<QStringList>;

// Writes rows into the first sheet of a new workbook at path. Excel holds at most 32,767 characters in a
// cell: longer texts are cut there.
bool writeXlsx(const QString& path, const Sheet& rows);
// The first sheet of the workbook at path; nullopt when it is no workbook or too large to unpack.
std::optional<Sheet> readXlsx(const QString& path);
// Writes rows as a workbook under dataDir/exports and gives its path.
std::optional<QString> writeSheetExport(const Env& env, const QString& name, const Sheet& rows);
// A .xlsx or a .csv file by its name (letters in any case); nullopt for anything else or unreadable.
std::optional<Sheet> readTableFile(const QString& path, qint64 maxBytes);

} // namespace standin
