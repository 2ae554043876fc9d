// SPDX-License-Identifier: GPL-3.0-or-later
// The places of a book converted again, carried to the same words of its new text.
#include "platform/messages.h"
#include "reading/reading_session.h"

int64_t ReadingSession::CarryOldPlaces(int64_t storedPlace) {
    const std::shared_ptr<const books::PlaceCarrier> carrier = std::exchange(carrier_, nullptr);
    if (!carrier) return storedPlace;
    const std::optional<std::vector<history::Bookmark>> marks = BookmarkFile().List(fileName_);
    for (const history::Bookmark& b : marks.value_or(std::vector<history::Bookmark>{})) {
        const int64_t carried = carrier->Carry(b.Pozic);
        if (carried != b.Pozic && !BookmarkFile().Move(b.Id, carried)) {
            platform::ShowMessage(BookmarkFile().Error());
            break;
        }
    }
    return carrier->Carry(storedPlace);
}
