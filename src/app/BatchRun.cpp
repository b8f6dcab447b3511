#include "app/BatchRun.h"

#include "app/FolderPath.h"
#include "listing/FolderSizeReader.h"
#include "listing/ListingLocale.h"
#include "listing/ListingText.h"
#include "listing/Navigation.h"
#include "output/PrintListing.h"
#include "platform/StandardOutput.h"

#include <QCoreApplication>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace lumarist {

BatchRun::BatchRun(FileSystem& fileSystem, Dialogs& dialogs, std::function<Printer&()> printer,
                   QList<QByteArray> arguments)
    : fileSystem_(fileSystem),
      dialogs_(dialogs),
      printer_(std::move(printer)),
      arguments_(std::move(arguments)),
      // ListingFile is held in memory alone: the folder keeps only a large file's earlier
      // content while a save rewrites the file, and is made only then.
      workFolder_(std::make_unique<WorkFolderOnDemand>()) {}

BatchRun::~BatchRun() = default;

void BatchRun::Load() {
    state_.fileSystem = &fileSystem_;
    state_.locale = ListingLocale::system();
    state_.clock = [] { return static_cast<qint64>(std::time(nullptr)); };
    state_.appFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    state_.workFolder.clear();
    state_.windowless = true;
    state_.sizeReaders = scanReaders();
    state_.deniedList.clear();
    // The folder list starts on the current folder. One that was removed is no folder at all:
    // "$cf" then names none, and the run says why.
    if (const std::optional<QByteArray> current = currentFolder()) {
        state_.listedFolder = cleanFolderPath(*current);
    } else {
        currentFolderCause_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    startFolder_ = QString::fromLocal8Bit(state_.listedFolder);
    drive1_.reset();
}

void BatchRun::Activate(const CommandLineRead& read) {
    HandleCommandLine(state_, read, *this, *this);
}

void BatchRun::close() {
    workFolder_.reset();
}

void BatchRun::yieldToEventLoop() {
    // There is no window to serve; what comes is the toolkit's own.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QByteArray BatchRun::folderListPath(const QByteArray& path) const {
    return cleanFolderPath(path);
}

QString BatchRun::drive1() const {
    if (!drive1_) drive1_ = volumeOf(startFolder_);
    return *drive1_;
}

void BatchRun::setDrive1(const QString& volumeRoot) {
    drive1_ = volumeRoot;
    Drive1Change(state_, *this);
}

QString BatchRun::volumeOf(const QString& path) const {
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

void BatchRun::saveListingTo(const QByteArray& path, LineEnds ends) {
    SaveListingAs(state_, path, ends);
}

void BatchRun::writeListingOut(LineEnds ends) {
    writeStandardOutput(listingText(state_, ends));
}

bool BatchRun::printOnDefaultPrinter() {
    return PrintListing(state_, output_, printer_(), dialogs_);
}

}  // namespace lumarist
