#pragma once

namespace lumarist {

// The processors this process may run on: its affinity mask, or the machine's count where the
// mask cannot be read; at least one.
int usableProcessors();

// How many files this process may hold open at once (its soft limit); -1 when there is no limit.
long openFileLimit();

}  // namespace lumarist
