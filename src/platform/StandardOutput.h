#pragma once

#include <QByteArray>

namespace lumarist {

// Writes the bytes to the process's standard output, whole, unbuffered. A reader that has gone
// away (a closed pipe) is a failure like a full disk: every failure is a PlatformError, and none
// ends the program, so that its working folder is still removed on the way out.
// A closed standard output is reported as such (EBADF).
void writeStandardOutput(const QByteArray& bytes);

// Called first thing: a standard stream the program was started without is held open on
// /dev/null, so that no file the program opens later takes its number and receives what was
// meant for the stream (messages, or a listing written out). A closed standard output is
// remembered, and writing to it still fails.
void holdStandardStreams();

}  // namespace lumarist
