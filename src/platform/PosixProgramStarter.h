#pragma once

#include "platform/ProgramStarter.h"

namespace lumarist {

// Starts the program in a process of its own, detached from this one: it is not a child that
// must be waited for, and it outlives the program. The system's own error number comes back
// when the file cannot be executed.
class PosixProgramStarter : public ProgramStarter {
public:
    void start(const QString& programPath) override;
};

}  // namespace lumarist
