#pragma once
// A button of a one-of-several choice: the chosen one filled in the accent colour with white text, the others
// white. The look comes from the application style sheet's button kinds. Also an outlined on/off switch.
#include "ui/FormTextField.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QPushButton>

inline void setChosenLook(QPushButton* button, bool chosen)
{
    button->setProperty("chosen", chosen);
    button->setProperty("kind", chosen ? QStringLiteral("filled") : QStringLiteral("secondary"));
    button->setProperty("fill", chosen ? st::indigo.name() : QString());
    // The text colour goes on after the new look: unpolishing puts back the palette of the look before, so a
    // button that had been chosen kept its white text on the white of an unchosen one.
    repolish(button);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, chosen ? st::white : st::black87);
    button->setPalette(pal);
}

// A switch drawn as an outlined button: accent border and text when on, a thin grey border and grey text when off.
inline void setOutlinedOnLook(QPushButton* button, bool on)
{
    button->setProperty("chosen", on);
    button->setProperty("outline", on ? QStringLiteral("on") : QStringLiteral("off"));
    repolish(button);
}

inline QPushButton* buildChoiceButton(const QString& text, bool chosen, std::function<void()> action)
{
    QPushButton* b = buildSecondaryButton(text, std::move(action));
    setChosenLook(b, chosen);
    return b;
}
