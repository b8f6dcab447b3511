#pragma once

#include "listing/ListingLocale.h"
#include "listing/ListingText.h"

namespace lumarist {

// How the listing is made and shaped: the layout, the Format menu's options, Navigate Only.
struct ListingOptions {
    Layout layout = Layout::startup();

    bool navigateOnly = false;
    bool namesOnly = false;
    bool truncateNames = false;
    bool breakHeading = false;
    bool foldersAtTop = false;
    bool isoDates = false;  // ISO 8601 dates in the heading and the entries
    bool totals = false;    // a Totals line after the entries
};

inline DateForm dateForm(const ListingOptions& options) {
    return options.isoDates ? DateForm::Iso : DateForm::Regional;
}

}  // namespace lumarist
