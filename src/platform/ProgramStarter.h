#pragma once

#include <QString>

namespace lumarist {

// Starts another program and does not wait for it.
class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    // Runs the file at the path itself, with no arguments: never through a shell and never by
    // re-reading the path as a command line, so blanks in it are part of the name. Throws
    // PlatformError when the program cannot be started.
    virtual void start(const QString& programPath) = 0;
};

}  // namespace lumarist
