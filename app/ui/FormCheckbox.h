#pragma once
// The shared checkbox: a square box and an optional label; a tap flips the box's own tick at once and then
// reports the new value (and awaits the caller's awaited action).
#include "ui/SheetFree.h"

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

struct FormCheckboxOptions {
    bool value = false;
    int size = 18;
    QWidget* label = nullptr;
    std::function<void(bool)> onChange;
    std::function<QCoro::Task<>(bool)> onChangeAwaited;
    bool disabled = false;
};

class FormCheckbox : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit FormCheckbox(const FormCheckboxOptions& options, QWidget* parent = nullptr);

    bool value() const { return value_; }
    // The caller's redraw: a value different from the one it passed last time replaces the box's own.
    void setValue(bool value);
    void setDisabled(bool disabled);
    bool isDisabled() const { return options_.disabled; }
    QWidget* box() const { return box_; }
    QWidget* label() const { return options_.label; }

signals:
    void toggled(bool value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    void flip();

    FormCheckboxOptions options_;
    bool value_ = false;
    bool lastGiven_ = false;
    QWidget* box_ = nullptr;
};
