#pragma once
// A page header's add action ("新增"): accent-filled, the add icon and the label in bold white; every list
// page adds the same way.
#include <QString>
#include <functional>

class QPushButton;

QPushButton* buildAddButton(const QString& text, const QString& tooltip, std::function<void()> action);
