#pragma once

#include <QByteArray>

namespace lumarist {

// How a run ends when it cannot end through its window's close: an ending signal (TERM, INT, HUP,
// QUIT), running out of memory, an abort. Each of them ends the run at once, from wherever it
// is, inside a blocking read or write too, and leaves nothing behind: a save under way puts the
// earlier content of its file back, and the working folder is removed as its own close would.
//
// Everything done on the way out is safe inside a signal handler: system calls on descriptors
// and buffers set up beforehand, no allocation, no lock.

// Installs the handlers, once, first thing in the program. SIGPIPE and SIGXFSZ are ignored from
// then on: a reader gone away or a file-size limit is a failed write (EPIPE, EFBIG) that the run
// reports, never a silent death.
void prepareRunEndings();

// In a child process between fork and exec: the program it becomes gets the default handling
// of every signal, and the parent's endings are not run in it.
void signalsForNewProgram();

// What the run is doing, for the one line an out-of-memory ending writes ("lumarist: out of
// memory while listing '/srv'"). Set for the object's life, on the main thread; the outer one
// comes back afterwards.
class Doing {
public:
    explicit Doing(const QByteArray& what);
    ~Doing();
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;

private:
    QByteArray previous_;
};

// What a thread of the run's other than the main one is doing, for the line written when memory
// runs out on it: set for the object's life, on that thread. Without one, a thread's line says
// what the main thread is doing.
class DoingAside {
public:
    explicit DoingAside(const QByteArray& what);
    ~DoingAside();
    DoingAside(const DoingAside&) = delete;
    DoingAside& operator=(const DoingAside&) = delete;

private:
    QByteArray what_;
    const char* previous_;
};

// Ends the run now, as out of memory does: the line on standard error, what is under way put
// back, the working folder removed, status 1.
[[noreturn]] void endOutOfMemory();

// What an ending has to undo or remove, each registered for as long as it stands. Only one of
// each at a time: one working folder per run, one save at a time.
namespace ending {

// The working folder: `remove` is called with the reason the run ends (the signal's number, 0
// for out of memory).
using Remover = void (*)(void* folder);
void setWorkFolder(void* folder, Remover remove);
void clearWorkFolder(void* folder);

// A save rewriting a regular file in place: `earlier` holds the file's earlier content, `length`
// bytes of it, to be written back into `target` when the run ends under it.
void setSaveUnderWay(int target, int earlier, long long length);
// A save into a file it created: removed by its path when the run ends under it.
void setCreatedUnderWay(const QByteArray& path);
void clearSaveUnderWay();

// Puts back what a save under way changed, now. Safe inside a signal handler.
void undoSaveUnderWay();

}  // namespace ending

}  // namespace lumarist
