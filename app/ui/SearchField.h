#pragma once
// The search of a page header: a fixed-width field with the search icon over its right end; a tap on the icon
// searches for what the field holds.
#include <QString>
#include <cstdint>
#include <functional>

class FormTextField;
class QObject;
class QWidget;

struct HeaderSearchOptions {
    QObject* owner = nullptr;                       // the callbacks run only while it lives
    QString hint;
    int width = 0;
    QString objectName;                             // the field's
    std::function<void(const QString&)> onChange;   // every edit
    std::function<void()> onSearch;                 // the icon's tap
};

struct HeaderSearch {
    QWidget* box = nullptr;          // what goes among the header's actions
    FormTextField* field = nullptr;
};

HeaderSearch buildHeaderSearch(HeaderSearchOptions options);

// An icon-and-label button of a page header or bulk bar (18-px icon, the label beside it), known to tests by
// its "role" property.
QWidget* buildBarButton(std::uint32_t icon, const QString& label, const QString& role, const QString& tooltip,
                        std::function<void()> action);
