#include "servers/SshKeyPage.h"

SshKeyPage::SshKeyPage(QWidget* parent) : Page(parent)
{
    showPlaceholder();
}

QString SshKeyPage::title() const
{
    return QStringLiteral("SSH密钥");
}
