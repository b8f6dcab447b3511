#pragma once

#include "listing/CoreServices.h"
#include "listing/ListingOptions.h"
#include "listing/ScanState.h"

namespace lumarist {

// The main window's state record, one part for each concern: the services, the scan with the
// listing it made, the options. A handler that needs only one part takes only that part; a
// header that passes the record on only declares it. What the command line asks for is kept by
// the batch mode, which alone reads it.
struct MainState : CoreServices, ScanState, ListingOptions {};

}  // namespace lumarist
