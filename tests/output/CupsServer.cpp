/*
 * Runs a private cupsd for print tests and drives it through the CUPS command-line tools. start()
 * writes the configuration, launches the scheduler as a child process and exports CUPS_SERVER;
 * tools launched by run() inherit that variable and so reach the private socket, which is why
 * start() has to come before addQueue(), waitUntilIdle() and jobs(). Those three build arguments
 * for run(), which leaves the reason for a failure in error_.
 */
#include "CupsServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumarist::test {

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kPdfDriver = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");

// Returns the bare name when neither folder has the tool. unavailableReason() recognises a missing
// tool by that, and QProcess in run() would then search PATH for it.
QString tool(const QString& name) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/"}) {
        const QString path = QString::fromUtf8(folder) + name;
        if (QFile::exists(path)) return path;
    }
    return name;
}

}  // namespace

QString CupsServer::unavailableReason() {
    if (!QFile::exists(kCupsd))
        return QStringLiteral("the CUPS scheduler is not installed (package cups-daemon)");
    if (!QFile::exists(kPdfDriver))
        return QStringLiteral("the generic PDF driver is not installed (package cups-filters)");
    if (tool(QStringLiteral("lpadmin")) == QStringLiteral("lpadmin"))
        return QStringLiteral("the CUPS tools are not installed (package cups-client)");
    return {};
}

CupsServer::CupsServer() {
    // The filters run as another user than the scheduler: they must reach the spool.
    ::chmod(dir_.path().constData(), 0755);
    socket_ = dir_ / "cups.sock";
}

CupsServer::~CupsServer() {
    if (cupsd_ != nullptr) {
        // SIGTERM gives the scheduler ten seconds to shut down in order before it is killed. It is
        // stopped before the members are destroyed, because its socket, spool and logs live in
        // dir_.
        cupsd_->terminate();
        if (!cupsd_->waitForFinished(10000)) {
            cupsd_->kill();
            cupsd_->waitForFinished(5000);
        }
    }
    ::unsetenv("CUPS_SERVER");
}

void CupsServer::writeConfiguration() {
    for (const char* folder : {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log"})
        dir_.mkdir(folder);
    // The default policy asks for no login, so lpadmin can add queues without a password. '/'
    // binds tighter than '+', so each path is joined before the text around it is added.
    dir_.write("conf/cupsd.conf", "Listen " + socket_ +
                                      "\n"
                                      "LogLevel warn\n"
                                      "WebInterface No\n"
                                      "Browsing Off\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                      "  </Limit>\n</Policy>\n");
    // FileDevice Yes is what lets addQueue() use a file: address as a device; cupsd refuses those
    // by default.
    dir_.write("conf/cups-files.conf",
               "FileDevice Yes\n"
               "ServerRoot " +
                   dir_ / "conf" +
                   "\n"
                   "RequestRoot " +
                   dir_ / "spool" +
                   "\n"
                   "TempDir " +
                   dir_ / "spool/tmp" +
                   "\n"
                   "CacheDir " +
                   dir_ / "cache" +
                   "\n"
                   "StateDir " +
                   dir_ / "state" +
                   "\n"
                   "AccessLog " +
                   dir_ / "log/access_log" +
                   "\n"
                   "ErrorLog " +
                   dir_ / "log/error_log" +
                   "\n"
                   "PageLog " +
                   dir_ / "log/page_log" + "\n");
}

// Linux ties the parent-death signal set here to the thread that forks the child, so the calling
// thread has to live as long as the scheduler is needed.
bool CupsServer::start() {
    writeConfiguration();
    cupsd_ = std::make_unique<QProcess>();
    cupsd_->setProcessChannelMode(QProcess::MergedChannels);
    // Should the test process die, the scheduler goes with it.
    cupsd_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -f cupsd stays in the foreground, so the process held in cupsd_ is the scheduler itself
    // and not a launcher that exits after forking.
    cupsd_->start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                           QString::fromUtf8(dir_ / "conf/cupsd.conf"), QStringLiteral("-s"),
                           QString::fromUtf8(dir_ / "conf/cups-files.conf")});
    if (!cupsd_->waitForStarted(10000)) {
        error_ = QStringLiteral("cupsd did not start: ") + cupsd_->errorString();
        return false;
    }
    ::setenv("CUPS_SERVER", socket_.constData(), 1);
    const QDeadlineTimer deadline(20000);
    // A started process is not yet listening on its socket, so lpstat is asked about every 100 ms
    // until it gets an answer or 20 seconds are over.
    while (!deadline.hasExpired()) {
        if (cupsd_->state() != QProcess::Running) {
            error_ = QStringLiteral("cupsd ended at once: ") +
                     QString::fromUtf8(cupsd_->readAll() + log());
            return false;
        }
        QString out;
        // The text counts besides the exit status: "is not running" does not contain "is running".
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out) &&
            out.contains(QStringLiteral("is running")))
            return true;
        QThread::msleep(100);
    }
    error_ = QStringLiteral("cupsd did not answer: ") + QString::fromUtf8(log());
    return false;
}

bool CupsServer::addQueue(const QString& name, const QByteArray& outputFile) {
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("file://") + QString::fromUtf8(outputFile), QStringLiteral("-P"),
                kPdfDriver});
}

// Fails when the tool cannot start, takes over 30 seconds, crashes or exits with a nonzero code.
// error_ is not cleared on success, so after start() it may still hold the text of an early lpstat
// attempt; read it only after a false result.
bool CupsServer::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool(program), arguments);
    const bool done = process.waitForFinished(30000);
    const QString out = QString::fromUtf8(process.readAll());
    if (output != nullptr) *output = out;
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                 QStringLiteral(": ") + out;
        return false;
    }
    return true;
}

// A failed lpstat counts as "not idle" and is tried again, so an error is not taken for an empty
// queue. With 0 milliseconds the result is false without asking.
bool CupsServer::waitUntilIdle(const QString& queue, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QString out;
        if (run(QStringLiteral("lpstat"),
                {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"),
                 queue},
                &out) &&
            out.trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    }
    error_ = QStringLiteral("jobs still waiting on ") + queue + QStringLiteral(": ") +
             QString::fromUtf8(log());
    return false;
}

QStringList CupsServer::jobs(const QString& queue) {
    QString out;
    run(QStringLiteral("lpstat"),
        {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue}, &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray CupsServer::log() const {
    QFile file(QString::fromUtf8(dir_ / "log/error_log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace lumarist::test
