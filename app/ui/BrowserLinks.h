#pragma once
// Opening web addresses in the system's default browser. Only http and https addresses with a host are handed to
// the launcher: anything else (file:, javascript:, custom schemes) could start other programs.
#include <QString>

bool isBrowserAddress(const QString& address);
// Hands the address to the platform's URL launcher; false when it is not a web address or the launch failed.
bool launchUrlInBrowser(const QString& address);
// Launches the address, then shows the confirmation text ("已在浏览器打开" when none) as an information message
// and answers true. A refused address or a failed launch shows an error naming the address and answers false.
bool openInBrowser(const QString& address, const QString& confirmation = {});
// Opens only a valid http(s) address in the browser; anything else says "链接无效".
bool openWebLink(const QString& address);
