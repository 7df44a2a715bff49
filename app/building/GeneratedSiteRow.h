#pragma once
// One row of the AI site build list: the site's title and domain; once generated, the links "预览" and "重构";
// while it has a message, a dark layer with a turning arc and the message (a tap copies it). The round close
// button at the top right asks before the row is removed.
#include "core/Json.h"

#include <QWidget>
#include <functional>

class FramedBox;
class TaskSpinner;
class TextView;

class GeneratedSiteRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> preview;
        std::function<void()> rebuild;
        std::function<void()> remove;
        std::function<void()> copy;
    };
    GeneratedSiteRow(Actions actions, QWidget* parent = nullptr);

    void setRecord(const Json& row);
    QString titleText() const;
    QString domainText() const;
    QString messageText() const;
    bool isCovered() const;
    QWidget* previewLink() const { return preview_; }
    QWidget* rebuildLink() const { return rebuild_; }
    QWidget* removeButton() const { return remove_; }
    QWidget* messageView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    FramedBox* card_ = nullptr;
    TextView* title_ = nullptr;
    TextView* domain_ = nullptr;
    QWidget* links_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* rebuild_ = nullptr;
    QWidget* cover_ = nullptr;
    TextView* message_ = nullptr;
    QWidget* remove_ = nullptr;
};
