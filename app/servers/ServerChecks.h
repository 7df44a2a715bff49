#pragma once
// Checks of what the user types about a server before it reaches the server's configuration.
#include <QString>

// An IPv4 address or a domain name (labels of letters, digits and inner hyphens; a last label of 2 to 6 letters
// or CJK characters).
bool validateServerAddress(const QString& text);
// One port 1-65535, or (many) a comma list of them without blanks.
bool isPortText(const QString& text, bool many = false);
// An SSH account: 1 to 32 of letters, digits, ".", "_" and "-".
bool isSshAccount(const QString& text);
