#pragma once
// A button of a one-of-several choice: the chosen one filled in the accent colour with white text, the others
// white. The look comes from the application style sheet's button kinds.
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QPushButton>

inline void setChosenLook(QPushButton* button, bool chosen)
{
    button->setProperty("chosen", chosen);
    button->setProperty("kind", chosen ? QStringLiteral("filled") : QStringLiteral("secondary"));
    button->setProperty("fill", chosen ? st::indigo.name() : QString());
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, chosen ? st::white : st::black87);
    button->setPalette(pal);
    repolish(button);
}

inline QPushButton* buildChoiceButton(const QString& text, bool chosen, std::function<void()> action)
{
    QPushButton* b = buildSecondaryButton(text, std::move(action));
    setChosenLook(b, chosen);
    return b;
}
