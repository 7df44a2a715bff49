#pragma once
// The rows the article dialogs are made of: a label at a fixed width before its field, and the buttons at the
// bottom right.
#include "ui/DialogFrame.h"
#include "ui/SharedButtons.h"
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

// The dialog's main button ("提交", "插入", "翻译"), named for tests.
inline QPushButton* buildSubmitButton(const QString& text, std::function<void()> action)
{
    QPushButton* b = buildPrimaryButton(text, std::move(action));
    b->setObjectName(QStringLiteral("submitButton"));
    return b;
}
