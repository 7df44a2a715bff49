#pragma once
// A two-part switch in a thin rounded frame ("密码验证" | "密钥验证"): the chosen part is filled indigo with white
// text. A tap on the other part reports its key; with the keyboard's focus, Left and Right (or Space) choose.
#include <QStringList>
#include <QWidget>
#include <functional>

class SegmentSwitch : public QWidget {
    Q_OBJECT
public:
    // parts: {key, label} pairs, left to right.
    SegmentSwitch(QList<QPair<QString, QString>> parts, std::function<void(const QString&)> onChoose,
                  int fontSize = 14, QWidget* parent = nullptr);
    void setCurrent(const QString& key);
    QString current() const { return current_; }
    // The centre of a part, for taps in tests.
    QPoint partCentre(const QString& key) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    QRect partRect(int index) const;
    QList<QPair<QString, QString>> parts_;
    std::function<void(const QString&)> onChoose_;
    QString current_;
    int fontSize_;
};
