#pragma once
// The products a bulk action acts on, in the backend's terms: product_cate, product_tag, product_check and
// product_un_check. The backend reads an empty product_check as "every product of the filter", so that form is
// only ever written when the caller said so with wholeList; nothing ticked is refused, never sent.
#include "core/Json.h"

#include <cstdint>

class Selection;

struct ProductChoice {
    std::int64_t cateId = 0;
    std::int64_t tagId = 0;
    bool wholeList = false;        // every product of the filter, less the unticked ids
    Json ticked = Json::array();   // ids ticked one by one (wholeList off)
    Json unticked = Json::array(); // ids unticked while wholeList is on

    static ProductChoice from(const Selection& selection, std::int64_t cateId, std::int64_t tagId);
    bool isEmpty() const { return !wholeList && ticked.empty(); }
    // Writes the four selection fields into args; false, and args untouched, when nothing is chosen.
    bool addTo(Json& args) const;
};

// The refusal for an empty choice, as a reply.
Json emptyProductChoiceReply();

// The backend's "msg" of a failed reply, or a general text when it sent none.
QString replyMessage(const Json& reply);
// That general text, as a loading step's failure text.
QString requestFailedText();
// For a coroutine whose page or dialog went away while it waited: the loading form belongs to the whole window
// and must not stay up.
void releaseLoadingOverlay();
