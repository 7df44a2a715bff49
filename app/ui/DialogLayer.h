#pragma once
// Dialogs are in-window sheets over a mask, stacked in the dialog layer between the pages and the overlay.
// They never close on a tap outside; an opener awaits the sheet's result.
#include "ui/SheetFree.h"
#include "core/Json.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class DialogSheet : public QFrame {
    Q_OBJECT
public:
    explicit DialogSheet(QWidget* parent = nullptr);
    // Closes the sheet; the opener's await resolves with result (nullopt: closed without a result).
    void finish(std::optional<Json> result = std::nullopt);
    bool isFinished() const { return finished_; }
    std::optional<Json> result() const { return result_; }
    // What darkens the window behind this sheet, how long it slides in, and whether a tap beside it closes it.
    virtual QColor maskColor() const;
    virtual int entranceMs() const { return 0; }
    virtual bool closesOnOutsideTap() const { return false; }
    // The widget whose page opened the sheet; the sheet ends with nothing when it goes away.
    QWidget* owner() const { return owner_; }
    void setOwner(QWidget* owner);
    // A question that must be answered takes no Esc (the usage agreement, a forced update).
    void setClosesOnEscape(bool closes) { closesOnEscape_ = closes; }
    bool closesOnEscape() const { return closesOnEscape_; }
    // The widget inside the sheet that last had the focus: it gets it back when a sheet above ends.
    QWidget* lastFocus() const { return lastFocus_; }
    void setLastFocus(QWidget* w) { lastFocus_ = w; }

signals:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override; // Esc closes without a result
    bool focusNextPrevChild(bool next) override;   // Tab stays inside the sheet

private:
    bool finished_ = false;
    bool closesOnEscape_ = true;
    std::optional<Json> result_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> lastFocus_;
};

class DialogLayer : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit DialogLayer(QWidget* host);
    ~DialogLayer() override;
    static DialogLayer* current();
    // Sheets shown now, bottom to top.
    QList<DialogSheet*> sheets() const;
    // Takes the sheet and shows it on top, centred over its own mask; showSheet is the awaitable form.
    void addSheet(DialogSheet* sheet);
    // Ends, with nothing, every sheet owned by page or by a widget inside it (the page left the stack).
    void endSheetsOwnedBy(QWidget* page);
    // Height of a strip along the top of the host that the masks leave reachable (the window's drawn title bar:
    // the window can still be minimised, maximised or closed while a dialog is open). Sheets stay below it.
    void setReachableTopStrip(int height);
    int reachableTopStrip() const { return reachableTop_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Keeps the keyboard in the top sheet: nothing behind it takes keys, whoever moved the focus there.
    void keepFocusInTopSheet(QWidget* now);
    void giveFocusToTopSheet();
    void updateMask();

    QPointer<QWidget> beforeSheets_; // had the focus when the first sheet opened; gets it back at the end
    bool movingFocus_ = false;
    int reachableTop_ = 0;
};

namespace dialogs {
// Shows the sheet (the layer takes it) centred over the mask; resolves with its result when it finishes.
// Without a dialog layer, resolves at once with nullopt. owner: the widget (usually a page) that opens the sheet;
// when it is destroyed or its page leaves the stack, the sheet ends with nothing and can send no more requests.
QCoro::Task<std::optional<Json>> showSheet(DialogSheet* sheet, QWidget* owner);
// One question at a time: resolves once no shown sheet is a question that must be answered (one that takes no
// Esc), so an offer does not stack on the usage agreement.
QCoro::Task<> untilQuestionsAnswered();
} // namespace dialogs
