#pragma once

#include "listing/BatchRequest.h"
#include "listing/CoreServices.h"
#include "listing/ListingOptions.h"
#include "listing/ScanState.h"

namespace lumarist {

// The main window's state record, one part for each concern. A handler that needs only one
// part takes only that part; a header that passes the record on only declares it.
struct MainState : CoreServices, ScanState, ListingOptions, BatchRequest {};

}  // namespace lumarist
