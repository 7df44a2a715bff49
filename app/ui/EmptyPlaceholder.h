#pragma once
// What a page shows instead of an empty list: an icon, a grey title and an optional subtitle.
#include <QString>
#include <QWidget>

class TextView;

class EmptyPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPlaceholder(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const; // empty when none was given

private:
    TextView* title_ = nullptr;
    TextView* subtitle_ = nullptr;
};
