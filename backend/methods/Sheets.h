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

// What a sheet read from a file may hold, the empty cells before a filled one counted: the pages read a few
// columns (the import dialog marks each one) and rows by the hundred thousand. Larger sheets are refused.
inline constexpr qsizetype kSheetMaxColumns = 256;
inline constexpr qsizetype kSheetMaxRows = 200000;
inline constexpr qsizetype kSheetMaxCells = 2000000;
// The refusal of a sheet past those bounds.
QString sheetTooLarge();

// Writes rows into the first sheet of a new workbook at path. Excel holds at most 32,767 characters in a
// cell: longer texts are cut there.
bool writeXlsx(const QString& path, const Sheet& rows);
// The first sheet of the workbook at path; nullopt when it is no workbook, too large to unpack or past the
// bounds above (then refusal, when given, says so).
std::optional<Sheet> readXlsx(const QString& path, QString* refusal = nullptr);
// Writes rows as a workbook under dataDir/exports and gives its path.
std::optional<QString> writeSheetExport(const Env& env, const QString& name, const Sheet& rows);
// A .xlsx or a .csv file by its name (letters in any case); nullopt for anything else, an empty, unreadable or
// too large file, with the reason in refusal.
std::optional<Sheet> readTableFile(const QString& path, qint64 maxBytes, QString* refusal = nullptr);

} // namespace standin
