#pragma once
// The bulk bar's controls in one row. When the row is narrower than they need, the buttons wrap onto further
// rows, each with its icon and label whole.
#include <QList>
#include <QWidget>

class BulkButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit BulkButtonRow(QWidget* parent = nullptr);
    // The first control (全选), kept whole with its box.
    void addLead(QWidget* lead);
    // A bar button (buildBarButton), measured from its icon and label.
    void addButton(QWidget* button);
    int rowCount() const { return rows_; }
    // Lays the controls out again for the current width.
    void arrange();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The height the controls take when they wrap; the bar grows to it.
    void heightNeeded(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QWidget* widget = nullptr;
        bool button = false;
    };
    struct Plan {
        QList<QRect> rects; // per shown item
        int height = 0;
        int rows = 1;
    };
    QList<Item> shownItems() const;
    int widthOf(const Item& item) const;
    Plan plan(int width) const;

    QWidget* lead_ = nullptr;
    QList<Item> buttons_;
    int rows_ = 1;
};
