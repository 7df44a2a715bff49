#pragma once
// The chosen article categories as chips ("path" names and the name joined by " > ", each with a remove icon),
// followed by one trailing widget (the add link), left to right in lines that wrap. Also the add and remove rules
// of the dialogs that keep "cate_keys" and "cate_list" side by side.
#include "core/Json.h"

#include <QList>
#include <QWidget>
#include <functional>

class CategoryChips : public QWidget {
public:
    explicit CategoryChips(QWidget* trailing, QWidget* parent = nullptr);
    void setCategories(const Json& list, std::function<void(const QString& key)> onRemove);
    // The chips, without the trailing widget.
    QList<QWidget*> chips() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    void relayout();
    int place(int width, bool move) const;

    QWidget* trailing_ = nullptr;
    QList<QWidget*> items_;
};

// The chips' trailing link: an accent "+" and text at the link's fixed size, named for tests.
QWidget* buildCategoryLink(const QString& text, const QString& tooltip, const char* name, std::function<void()> action);

QString categoryChipLabel(const Json& category);
// Appends the picked category to holder's "cate_keys" and "cate_list"; false when its key is there already.
bool addPickedCategory(Json& holder, const Json& picked);
void removeCategoryKey(Json& holder, const QString& key);
