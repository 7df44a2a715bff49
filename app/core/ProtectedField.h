#pragma once
// Protected reply fields: Base64 of AES-CBC ciphertext, keyed by the key shared with the backend or by the
// per-sign-in key.
#include "core/Json.h"

#include <QString>
#include <optional>
#include <string>

// The clear text of a protected field; nullopt when it is not one that decrypts with the key.
std::optional<std::string> openProtectedField(const Json& value, bool useSessionKey = false);
// The clear text of a protected field, or the value itself, unchanged, when it cannot be decrypted.
Json decryptProtectedField(const Json& value, bool useSessionKey = false);
QString decryptProtectedText(const QString& value, bool useSessionKey = false);
// The clear text of a protected password; nullopt when it cannot be decrypted with the per-sign-in key.
std::optional<QString> decryptStoredPassword(const Json& value);

// Extracts the per-sign-in key (the second of six "_"-separated parts) from a protected uni key into
// AppGlobals::sessionKey. False, leaving the key as it was, when the uni key is unusable.
bool storeSessionKey(const Json& uniKey);

// The key shared with the backend (read from its key file once per run).
QString sharedBackendKey();
