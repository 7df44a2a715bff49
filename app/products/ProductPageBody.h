#pragma once
// The body the product pages that list one kind of record share: the empty placeholder while there is nothing,
// else the list in a scroll area with no horizontal bar; the page's render() shows one or the other.
#include <QMargins>
#include <QString>

class EmptyPlaceholder;
class QScrollArea;
class QVBoxLayout;
class QWidget;

struct ProductPageBody {
    QWidget* body = nullptr;
    EmptyPlaceholder* empty = nullptr;
    QScrollArea* scroll = nullptr;
    QVBoxLayout* list = nullptr; // inside the scroll area, `insets` from its edges; the caller adds the stretch

    // The placeholder named `emptyName` for tests.
    static ProductPageBody build(const QString& emptyTitle, const QString& emptyName, const QMargins& insets);
};
