#pragma once
// A clear ring just outside the control that the keyboard moved the focus to (buttons, check boxes, switches).
// Outlined fields, lists and editors show their focus with their own border and get none. The ring follows its
// control while it moves or resizes and goes when the focus leaves; a click that focuses shows none.
#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void install();
    // The ring while one is shown, else nullptr.
    static FocusRing* shown();
    QWidget* target() const { return target_; }

    // Whether a focused widget of this kind gets the ring.
    static bool wantsRing(const QWidget* widget);

    // What the application's focus watcher does with a focus move.
    static void focusIn(QWidget* widget, Qt::FocusReason reason);
    static void focusOut(QWidget* widget, Qt::FocusReason reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* target);
    void follow();

    QPointer<QWidget> target_;
};
