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
    // A button, with its icon (measured with the label).
    void addButton(QWidget* button, QWidget* icon);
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
        QWidget* icon = nullptr;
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
