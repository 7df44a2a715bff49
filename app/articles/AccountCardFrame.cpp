/*
 * Keeps one account record and shows either the card's lines or the set-up cover over them. The
 * callbacks read record_ when tapped, so buttons made once go on working with the record that
 * keepRecord() stored last.
 */
#include "articles/AccountCardFrame.h"

#include "articles/AccountSetUpCover.h"
#include "ui/SharedButtons.h"

AccountCardFrame::AccountCardFrame(Action setUp, const QMargins& padding)
    : FramedBox(new QWidget, {.padding = padding})
{
    cover_ = new AccountSetUpCover(this, [this, setUp = std::move(setUp)] {
        if (setUp)
            setUp(record_);
    });
}

IconButton* AccountCardFrame::recordButton(std::uint32_t icon, Action action, const IconButtonOptions& options,
                                           const char* role)
{
    IconButton* b = buildIconButton(icon, [this, action = std::move(action)] {
        if (action)
            action(record_);
    }, options);
    b->setProperty("role", QString::fromLatin1(role));
    return b;
}

void AccountCardFrame::keepRecord(const Json& record, const QString& serviceName, bool setUp)
{
    record_ = record;
    cover_->setName(serviceName);
    // Cover and lines are shown in turn: with setUp false the cover is visible and the lines are
    // hidden.
    cover_->setVisible(!setUp);
    // Over the card's lines, which are made after it; the lines keep their room but do not show through.
    cover_->raise();
    QSizePolicy keep = child()->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    child()->setSizePolicy(keep);
    child()->setVisible(setUp);
}

void AccountCardFrame::resizeEvent(QResizeEvent* event)
{
    FramedBox::resizeEvent(event);
    // The cover is sized by hand to the full rectangle, padding included, each time the card
    // changes size.
    cover_->setGeometry(rect());
}
