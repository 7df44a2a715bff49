#include "ui/FormTextField.h"

#include "ui/Style.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"

#include <QEvent>
#include <QFocusEvent>
#include <QTextDocument>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int kBoxLineLimit = 100; // lines a multiline box takes from typing and pasting
}

void makeOutlined(QWidget* input, const QMargins& pad, int fontSize)
{
    // The border, focus and error looks come from the application style sheet; only sizes are set here.
    input->setProperty("outlined", true);
    QFont f = input->font();
    f.setPixelSize(fontSize);
    input->setFont(f);
    if (auto* line = qobject_cast<QLineEdit*>(input))
        line->setTextMargins(pad);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(input))
        multi->document()->setDocumentMargin(pad.top());
}

FormTextFieldOptions dialogField(const QString& hint)
{
    FormTextFieldOptions o;
    o.hint = hint;
    o.keepOwnText = true;
    o.fontSize = st::textBody;
    return o;
}

void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

FormTextField::FormTextField(const FormTextFieldOptions& options, QWidget* parent)
    : FormField(parent)
    , options_(options)
{
    setObjectName(QStringLiteral("formTextField"));
    padding_ = (options.multilineBox || !options.padding) ? QMargins(15, 15, 15, 15) : *options.padding;
    QVBoxLayout* lay = lay::column(this);
    const bool oneLine = !options.multilineBox && options.maxLines <= 1;
    QWidget* in = nullptr;
    if (oneLine) {
        line_ = new QLineEdit(this);
        line_->setPlaceholderText(options.hint);
        line_->setReadOnly(options.readOnly);
        // Qt cuts typing and pasting at 32767 characters without a word; a field keeps all it is given.
        line_->setMaxLength(std::numeric_limits<int>::max());
        if (options.obscure)
            line_->setEchoMode(QLineEdit::Password);
        connect(line_, &QLineEdit::textEdited, this, [this] { onEdited(); });
        in = line_;
    } else {
        multi_ = new QPlainTextEdit(this);
        multi_->setPlaceholderText(options.hint);
        multi_->setReadOnly(options.readOnly);
        multi_->setTabChangesFocus(true);
        // The document reports format changes as text changes too (its margin is set below, before any text):
        // only a text that differs from the one last taken is an edit, else an empty "change" would reach the
        // caller before the caller's own text is put in.
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (!programmatic_ && multi_->toPlainText() != accepted_)
                onEdited();
        });
        in = multi_;
    }
    QFont f = in->font();
    f.setPixelSize(options.fontSize);
    in->setFont(f);
    in->setMouseTracking(true);
    in->installEventFilter(this);
    if (multi_) {
        multi_->viewport()->setMouseTracking(true);
        multi_->viewport()->installEventFilter(this);
    }
    if (options.multilineBox) {
        box_ = new QFrame(this);
        box_->setObjectName(QStringLiteral("multilineBox"));
        box_->setFixedHeight(options.boxHeight);
        box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QVBoxLayout* bl = lay::column(box_);
        bl->addWidget(multi_);
        lay->addWidget(box_);
    } else {
        if (multi_) {
            const QFontMetrics fm(f);
            multi_->setFixedHeight(fm.lineSpacing() * options.maxLines + padding_.top() + padding_.bottom() + 4);
        }
        lay->addWidget(in);
    }
    if (options.width)
        setFixedWidth(*options.width);
    watchFocus(in);
    restyle();
    if (options.initialText)
        setText(*options.initialText);
}

QWidget* FormTextField::input() const
{
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_);
}

QString FormTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

std::optional<int> FormTextField::lineLimit() const
{
    if (options_.multilineBox && !options_.unlimitedLines)
        return kBoxLineLimit;
    return std::nullopt;
}

void FormTextField::setText(const QString& text)
{
    // The same text again leaves the cursor and the scroll position where the user has them.
    if (text == this->text())
        return;
    programmatic_ = true;
    if (line_) {
        line_->setText(text);
        placeLineCursor();
    } else {
        // A text the program gives opens at its first line: a code starts with its <script>, a key with its
        // BEGIN line.
        multi_->setPlainText(text);
        multi_->moveCursor(QTextCursor::Start);
        accepted_ = text;
        acceptedLines_ = multi_->blockCount();
    }
    programmatic_ = false;
}

void FormTextField::syncFrom(const std::optional<QString>& initialText)
{
    if (options_.keepOwnText || !initialText)
        return;
    if (text() != *initialText)
        setText(*initialText);
    else if (line_)
        placeLineCursor();
}

void FormTextField::placeLineCursor()
{
    // The cursor belongs at the end of a given text, but a line shows the part around its cursor: away from
    // the keyboard a long title would show only its last words. It goes to the end when the keyboard comes.
    line_->setCursorPosition(line_->hasFocus() ? int(line_->text().size()) : 0);
}

void FormTextField::onEdited()
{
    if (multi_) {
        const std::optional<int> limit = lineLimit();
        const int lines = multi_->blockCount();
        // Only an edit that adds lines past the limit is refused: a longer text the program set can still be
        // shortened line by line.
        if (limit && lines > *limit && lines > acceptedLines_) {
            const int at = qMin(multi_->textCursor().position(), int(accepted_.size()));
            programmatic_ = true;
            multi_->setPlainText(accepted_);
            QTextCursor c = multi_->textCursor();
            c.setPosition(at);
            multi_->setTextCursor(c);
            programmatic_ = false;
            showInfoToast(QStringLiteral("最多输入%1行，超出的内容没有加入").arg(*limit));
            return;
        }
        accepted_ = multi_->toPlainText();
        acceptedLines_ = lines;
    }
    setPointerHidden(true);
    if (options_.onChange)
        options_.onChange(text());
    revalidateAfterChange();
}

void FormTextField::setPointerHidden(bool hidden)
{
    pointerHidden_ = hidden;
    QWidget* target = line_ ? static_cast<QWidget*>(line_) : multi_->viewport();
    target->setCursor(hidden ? Qt::BlankCursor : Qt::IBeamCursor);
}

bool FormTextField::eventFilter(QObject* watched, QEvent* event)
{
    const bool ours = watched == line_ || watched == multi_ || (multi_ && watched == multi_->viewport());
    if (ours) {
        if (watched == line_ && event->type() == QEvent::FocusIn) {
            // Given the focus by the program (a dialog's first field): the cursor goes to the end. A click puts
            // it where it points, Tab selects the whole text, and a window coming back keeps it where it was.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::OtherFocusReason || reason == Qt::ShortcutFocusReason)
                line_->setCursorPosition(int(line_->text().size()));
        }
        if (event->type() == QEvent::MouseMove && pointerHidden_)
            setPointerHidden(false);
        else if (event->type() == QEvent::MouseButtonRelease) {
            setPointerHidden(false);
            if (options_.onTap)
                options_.onTap();
        }
    }
    return FormField::eventFilter(watched, event);
}

std::optional<QString> FormTextField::check()
{
    if (!options_.validator)
        return std::nullopt;
    return options_.validator(text());
}

void FormTextField::showMessage(const QString& message) { showInfoToast(message); }

void FormTextField::applyErrorLook(bool error)
{
    QWidget* in = input();
    in->setProperty("error", error);
    repolish(in);
    if (box_) {
        box_->setProperty("error", error);
        repolish(box_);
    }
}

void FormTextField::restyle()
{
    if (line_) {
        makeOutlined(line_, padding_, options_.fontSize);
    } else if (box_) {
        // The box carries the border; the editor inside only pads.
        box_->setProperty("role", QStringLiteral("multilineBox"));
        multi_->setProperty("boxed", true);
        QFont f = multi_->font();
        f.setPixelSize(options_.fontSize);
        multi_->setFont(f);
        multi_->document()->setDocumentMargin(padding_.top());
    } else {
        makeOutlined(multi_, padding_, options_.fontSize);
    }
}
