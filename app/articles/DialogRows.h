#pragma once
// The rows the article dialogs are made of: a label at a fixed width before its field, and the buttons at the
// bottom right.
#include "ui/DialogFrame.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QList>
#include <QPushButton>
#include <QVBoxLayout>

inline QWidget* formRow(const QString& label, QWidget* field, int labelWidth = 70, int labelLines = 1)
{
    return labelledRow(buildPlainText(label, {.color = st::black87, .maxLines = labelLines}), field, labelWidth);
}

inline void addButtonRow(QVBoxLayout* column, const QList<QPushButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    column->addLayout(row);
}
