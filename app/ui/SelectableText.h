#pragma once
// Text the user must be able to read whole and copy (a backend's message, an error, a log): read-only, selectable
// with the mouse and the keyboard (Ctrl+A, Ctrl+C), wrapped at word boundaries and anywhere inside a run too long
// for a line (addresses, paths). With a line limit it is as tall as its text up to that many lines and scrolls
// beyond; without one it fills the place its layout gives it.
#include <QTextEdit>

class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    explicit SelectableText(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    void setPixelSize(int px);
    void setWeight(QFont::Weight weight);
    void setColor(const QColor& color);
    // 0: fills its place (a log); n >= 1: grows with its text up to n lines, then scrolls.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // The width it asks for when the text is long: a readable line, not the whole window.
    void setPreferredWidth(int px);
    // Space between the widget's edges and its text (the text scrolls inside it).
    void setInnerMargins(const QMargins& margins) { setViewportMargins(margins); }
    // Lines as laid out at the current width, for tests.
    int laidOutLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 0; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int lineSpacing() const;
    int chrome() const; // frame and document margins, top and bottom together

    int maxLines_ = 0;
    int preferredWidth_ = 460;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
    mutable int measuredRevision_ = -1;
};
