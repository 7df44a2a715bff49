#pragma once
// The bulk bar's controls in one row. When the row is narrower than they need, the buttons drop their icons
// first and then wrap onto further rows, so a label is never cut.
#include <QList>
#include <QWidget>

class BulkButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit BulkButtonRow(QWidget* parent = nullptr);
    // The first control (全选), kept whole with its box.
    void addLead(QWidget* lead);
    // A button, with the icon inside it that may go when room is short.
    void addButton(QWidget* button, QWidget* icon);
    bool iconsShown() const { return iconsShown_; }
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
        bool icons = true;
        QList<QRect> rects; // per shown item
        int height = 0;
        int rows = 1;
    };
    QList<Item> shownItems() const;
    int widthOf(const Item& item, bool icons) const;
    Plan plan(int width) const;

    QWidget* lead_ = nullptr;
    QList<Item> buttons_;
    bool iconsShown_ = true;
    int rows_ = 1;
};
