#include "ui/LoadingReply.h"

#include "ui/Overlay.h"

bool finishLoading(bool requesterAlive, const Json& reply)
{
    if (!requesterAlive) {
        closeLoadingOverlay();
        return false;
    }
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        return false;
    }
    closeLoadingOverlay();
    return true;
}
