#pragma once

#include "support/TempDir.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumarist::test {

// A CUPS scheduler of the test's own: configuration, spool, logs and socket in a temporary
// folder, nothing of the machine's print setup read or changed. Its queues print to files.
// The process points libcups (and so Qt) at it; the scheduler stops with the object, or with the
// test process if that dies first.
class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Why no scheduler can run on this machine at all; empty when one can.
    static QString unavailableReason();

    // Starts the scheduler; false with the reason in error() when it does not come up.
    bool start();
    // A queue with the generic PDF driver whose device is the given file.
    bool addQueue(const QString& name, const QByteArray& outputFile);
    // Runs one of the CUPS command-line tools against this scheduler; false on failure.
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    // Waits until the queue has no job left to process; false on timeout.
    bool waitUntilIdle(const QString& queue, int milliseconds = 60000);
    // Every job the scheduler has seen on the queue, finished or not.
    QStringList jobs(const QString& queue);

    const QString& error() const { return error_; }
    QByteArray log() const;

private:
    void writeConfiguration();

    TempDir dir_;
    QByteArray socket_;
    std::unique_ptr<QProcess> cupsd_;
    QString error_;
};

}  // namespace lumarist::test
