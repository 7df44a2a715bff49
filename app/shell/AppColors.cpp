/*
 * Writes a colour as rgba() text: cardBorder() gives "rgba(66,66,66,40)".
 */
#include "shell/AppColors.h"

QString AppColors::css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
