#pragma once
// The end of a request made behind the loading form.
#include "core/Json.h"

// False when the requester went away meanwhile (the loading form closes) or the reply failed (its "msg" shows
// as an error in the loading form's place); true after a success, with the loading form closing.
bool finishLoading(bool requesterAlive, const Json& reply);
