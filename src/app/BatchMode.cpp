#include "app/BatchMode.h"

#include "app/CommandLine.h"
#include "listing/BuildListing.h"
#include "listing/MainState.h"
#include "listing/Navigation.h"
#include "output/ExportCommand.h"
#include "output/TreeExport.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/RunEnding.h"
#include "platform/SideBySide.h"
#include "platform/StandardOutput.h"
#include "transforms/CompareCommand.h"
#include "transforms/TreeCompare.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);

// A path as a message shows it.
QString shown(const QByteArray& native) {
    return pathText(displayName(native));
}

// Runs the step; a platform failure leaves it as an argument error that says which step failed
// and the system's reason.
template <typename Step>
void explained(const QString& what, const Step& step) {
    try {
        step();
    } catch (const PlatformError& error) {
        throw CommandLineError{what + QStringLiteral(": ") + error.description()};
    }
}

// Says what the scans could not read, each by the innermost path that failed, where nobody sees
// the scan's own messages; true when any of it was more than a denial.
bool reportReadProblems(const MainState& state, MainView& view, BatchHost& host) {
    bool failed = false;
    for (const ScanState::ReadProblem& problem : state.readProblems) {
        failed = failed || unreadableType(problem.number) == EntryType::Failed;
        if (host.headless())
            view.dialogs().messageBox(
                "cannot read '" + shown(problem.path) + "': " + problem.description, kTitle,
                MessageIcon::None);
    }
    return failed;
}

// Standard output's reader has gone away (a closed pipe): the run ends quietly, as a filter's
// does when the rest of its pipeline has what it wanted.
struct OutputClosed {};

// Runs a step that writes to standard output; a closed pipe there is no failure to report.
template <typename Step>
void quietWhenClosed(const Step& step) {
    try {
        step();
    } catch (const PlatformError& error) {
        if (error.number() == EPIPE) throw OutputClosed{};
        throw;
    }
}

// Frees a large text on a thread of its own: unmapping megabytes takes milliseconds that the
// saves after it need not wait for.
void letGoAside(std::vector<QByteArray>&& pieces) {
    try {
        std::thread([gone = std::move(pieces)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to be had: freed here, when the pieces go.
    }
}

// What the run is doing, for the line an out-of-memory ending writes.
QByteArray activity(const char* what, const QByteArray& path) {
    return what + (" '" + displayName(path) + "'");
}

// Lists, then saves or prints. Failures that are not handled inside leave by exception.
void listAndDeliver(MainState& state, const BatchRequest& batch, MainView& view, BatchHost& host,
                    const QByteArray& folder) {
    host.hideWindow();
    // A comparison's result takes ListingFile's place at once: the listing is not written there.
    state.listingFileFollows = !batch.comparePath.isEmpty();
    state.entriesFromLastScan = true;
    state.entryOrderWanted =
        !batch.csvPath.isEmpty() || !batch.jsonPath.isEmpty() || !batch.comparePath.isEmpty();
    state.readProblems.clear();
    // The folder list's change would list the folder only for the listing below to replace it
    // at once. The folder is opened and shown once and listed once instead; when that scan
    // passes a failure out, it is recovered as the change would have recovered it, and the
    // folder is listed again, so the outcome is the same as with two scans at half the cost.
    // The record of a whole tree, and the compare with one, read the tree themselves: a listing
    // made first would only be thrown away.
    const bool treeCompare =
        !batch.comparePath.isEmpty() && treeRecordAt(nativePath(batch.comparePath)).has_value();
    // (The entries of one level, for /csv, are then read when they are asked for.)
    const bool treeOnly = (batch.treeRecord() && batch.exportOnly()) || treeCompare;
    // The saved listing needs nothing of the scan: it is read beside it, and the entries now are
    // unpacked while the listing is written. Not when an export, written before the comparison,
    // could be the very file compared with.
    const bool compareAhead = !batch.comparePath.isEmpty() && !treeCompare &&
                              batch.csvPath.isEmpty() && batch.jsonPath.isEmpty();
    std::optional<ComparisonAhead> ahead;
    // The first of the entries' data is made while the listing is written aside, which this
    // thread would only wait for, and saved there too when nothing of the listing left to do
    // can fail; it is kept, or what failed in it, for its turn below.
    struct EarlyData {
        std::optional<ExportFormat> format;
        std::vector<QByteArray> bytes;
        std::exception_ptr failure;
        bool made = false;
        bool saved = false;
    } early;
    if (!batch.csvPath.isEmpty())
        early.format = ExportFormat::Csv;
    else if (!batch.jsonPath.isEmpty() && !batch.treeRecord())
        early.format = ExportFormat::JsonLines;
    struct NothingBeside {
        MainState& state;
        ~NothingBeside() { state.whileWriting = nullptr; }
    } nothingBeside{state};
    // Meanwhile the files to be written are looked at and their earlier content kept aside, each
    // on a thread of its own: the saves that follow then only write.
    std::vector<QByteArray> targets;
    for (const QByteArray& path : {batch.csvPath, batch.jsonPath})
        if (!path.isEmpty() && path != "-") targets.push_back(nativePath(QString::fromUtf8(path)));
    if (!batch.exportOnly() && !batch.savePath.isEmpty() && batch.savePath != "-")
        targets.push_back(batch.savePath);
    if (early.format)
        state.whileWriting = [&] {
            early = EarlyData{early.format, {}, {}, false, false};
            if (!EntriesFromLastScanAtHand(state)) return;  // read again in its turn
            const QByteArray& path =
                *early.format == ExportFormat::Csv ? batch.csvPath : batch.jsonPath;
            const Doing exporting(activity("writing", path));
            sideBySide(1 + targets.size(), [&](std::size_t job) {
                if (job > 0) return state.fileSystem->prepareSave(targets[job - 1]);
                try {
                    early.bytes = exportedEntries(state, view, *early.format);
                } catch (...) {
                    early.failure = std::current_exception();
                }
                early.made = true;
            });
            // The listing's text can no longer fail where it stays in memory: the data's save,
            // the first of the run's, need not wait for it.
            if (early.failure || path == "-" || listingFileOnDisk(state)) return;
            try {
                WriteExportedEntries(state, path, early.bytes);
            } catch (...) {
                early.failure = std::current_exception();
            }
            letGoAside(std::move(early.bytes));
            early.saved = true;
        };
    else if (compareAhead)
        state.whileWriting = [&] {
            const Doing comparing(activity("comparing with", batch.comparePath));
            if (ahead) ahead->unpackNow(state.snapshot, state.locale);
        };
    const auto entriesData = [&](ExportFormat format) {
        if (!early.made || format != *early.format) return exportedEntries(state, view, format);
        early.made = false;
        if (early.failure) std::rethrow_exception(early.failure);
        return std::move(early.bytes);
    };
    const Doing listing(activity("listing", folder));
    explained("cannot list '" + shown(folder) + "'", [&] {
        const QByteArray listed = view.folderListPath(folder);
        OpenedFolder opened;
        if (listed != state.listedFolder) {
            opened = OpenFolder(state, view, listed, !state.navigateOnly && !treeOnly);
            ShowOpenedFolder(state, view, listed, opened.folder.get());
        }
        // Once the names are read: beside their read it would hold it back, both filling new
        // memory at once.
        if (compareAhead && !ahead)
            ahead.emplace(*state.fileSystem, nativePath(batch.comparePath),
                          activity("comparing with", batch.comparePath));
        if (state.navigateOnly || treeOnly) {
            if (!treeOnly) BuildListing(state, view, std::move(opened));
        } else {
            try {
                BuildListing(state, view, std::move(opened));
            } catch (const PlatformError& error) {
                RecoverFromScanFailure(state, view, error);
                BuildListing(state, view);
            }
        }
    });
    state.listingFileFollows = false;
    state.whileWriting = nullptr;
    // The entries as data, and the comparison, are made from the folder as listed just now.
    const auto exportTo = [&](const QByteArray& path, ExportFormat format) {
        if (path.isEmpty()) return;
        const Doing exporting(activity("writing", path));
        const bool tree = format == ExportFormat::JsonLines && batch.treeRecord();
        if (path == "-") {
            explained(QStringLiteral("cannot write to standard output"), [&] {
                const std::vector<QByteArray> data =
                    tree ? std::vector{exportedTree(state, view, batch.contentHashes)}
                         : entriesData(format);
                quietWhenClosed([&] {
                    for (const QByteArray& piece : data) writeStandardOutput(piece);
                });
            });
            return;
        }
        explained("cannot write '" + shown(path) + "'", [&] {
            if (tree) {
                ExportTree(state, view, path, batch.contentHashes);
            } else if (early.saved && format == *early.format) {
                early.saved = early.made = false;
                if (early.failure) std::rethrow_exception(early.failure);
            } else {
                WriteExportedEntries(state, path, entriesData(format));
            }
        });
    };
    exportTo(batch.csvPath, ExportFormat::Csv);
    exportTo(batch.jsonPath, ExportFormat::JsonLines);
    bool different = false;
    if (!batch.comparePath.isEmpty()) {
        const QString compared = "'" + shown(batch.comparePath) + "'";
        CompareOutcome outcome = CompareOutcome::Cancelled;
        const Doing comparing(activity("comparing with", batch.comparePath));
        explained("cannot compare with " + compared, [&] {
            outcome = CompareWithSavedListing(state, view, nativePath(batch.comparePath),
                                              ahead ? &*ahead : nullptr);
        });
        if (outcome == CompareOutcome::NotAListing)
            throw CommandLineError{compared + QStringLiteral(" is not a saved listing")};
        if (outcome == CompareOutcome::Cancelled)
            throw CommandLineError{"the comparison with " + compared + " was stopped"};
        different = outcome == CompareOutcome::Different;
    }
    const bool readFailed = reportReadProblems(state, view, host);
    const int delivered = readFailed ? kExitReadError : different ? kExitDifferent : kExitOk;
    const LineEnds ends = batch.lfLineEnds ? LineEnds::Lf : LineEnds::CrLf;
    if (batch.exportOnly()) {
        host.setExitStatus(readFailed ? kExitReadError : kExitOk);  // data only: nothing to print
    } else if (!batch.savePath.isEmpty() && state.listingFile.isNull()) {
        // The scan has said why it could not write the listing.
        throw CommandLineError{"no listing of '" + shown(folder) + "' was made"};
    } else if (batch.savePath == "-") {
        // Standard output is for the listing alone: every message goes to standard error.
        const Doing writing("writing the listing to standard output");
        explained(QStringLiteral("cannot write to standard output"),
                  [&] { quietWhenClosed([&] { host.writeListingOut(ends); }); });
        host.setExitStatus(delivered);
    } else if (!batch.savePath.isEmpty()) {
        const Doing saving(activity("saving", batch.savePath));
        explained("cannot save '" + shown(batch.savePath) + "'",
                  [&] { host.saveListingTo(batch.savePath, ends); });
        host.setExitStatus(delivered);
    } else {
        host.setExitStatus(host.printOnDefaultPrinter() ? delivered : kExitPrintFailed);
    }
    state.entriesFromLastScan = false;
    state.entryOrderWanted = false;
    host.requestClose();
}

}  // namespace

CommandLineRead readCommandLine(const QByteArray& commandLine, const QByteArray& currentFolder,
                                const ListingOptions& inForce) {
    CommandLineRead read;
    read.batch.commandLine = commandLine;
    read.options = inForce;
    if (commandLine.isEmpty()) return read;
    try {
        const std::optional<QByteArray> folder = folderToList(commandLine, currentFolder);
        if (!folder) throw CommandLineError{QStringLiteral("no folder before the first \"/\"")};
        read.batch.batchFolder = *folder;
        applySwitches(commandLineTokens(commandLine), read.options, read.batch);
    } catch (const CommandLineError& error) {
        read.refused = error.cause;
    }
    return read;
}

void ActivateHandler(MainState& state, BatchRequest& batch, MainView& view, BatchHost& host) {
    if (state.listingBusy) return;
    // "$cf" is the folder the window is on; in a current folder that was removed before the
    // start (and until the user picks a folder) it names no folder at all, never the root the
    // window fell back to.
    const bool currentGone = !host.currentFolderCause().isEmpty();
    const CommandLineRead read =
        readCommandLine(joinedCommandLine(host.arguments()),
                        currentGone ? QByteArray() : state.listedFolder, state);
    batch = read.batch;
    HandleCommandLine(state, read, view, host);
}

void HandleCommandLine(MainState& state, const CommandLineRead& read, MainView& view,
                       BatchHost& host) {
    // One scan at a time: an activation during a scan (after the help window or the About box
    // closed) must not touch the running scan's state.
    if (state.listingBusy) return;

    // The switches read before a refused one stay in force, as they did when each was applied
    // in turn.
    static_cast<ListingOptions&>(state) = read.options;
    const BatchRequest& batch = read.batch;
    bool argumentError = read.refused.has_value();
    QString cause = read.refused.value_or(QString());
    try {
        if (argumentError || batch.commandLine.isEmpty()) {
            if (!argumentError && host.headless()) {
                view.dialogs().messageBox(
                    QStringLiteral("Nothing to list: give a folder, for example "
                                   "lumarist /home/me /s list.txt (see lumarist --help)"),
                    kTitle, MessageIcon::None);
                host.setExitStatus(kExitNothingToList);
                host.requestClose();
            }
        } else if (state.fileSystem->folderExists(batch.batchFolder)) {
            listAndDeliver(state, batch, view, host, batch.batchFolder);
        } else if (host.headless()) {
            // Nobody could use a window left open: say why and end the run. "$cf" in a current
            // folder that was removed names no folder; the system's reason says so.
            const QString gone = host.currentFolderCause();
            view.dialogs().messageBox(
                batch.batchFolder.isEmpty() && !gone.isEmpty()
                    ? QStringLiteral("Folder not found: the current folder: ") + gone
                    : QStringLiteral("Folder not found: ") + shown(batch.batchFolder),
                kTitle, MessageIcon::None);
            host.setExitStatus(kExitNothingToList);
            host.requestClose();
        }
    } catch (const CommandLineError& error) {
        argumentError = true;
        cause = error.cause;
    } catch (const PlatformError& error) {
        argumentError = true;
        cause = error.description();
    } catch (const SizeReadStopped&) {
        argumentError = true;  // an export stopped short delivers nothing
        cause = QStringLiteral("stopped before the entries were read");
    } catch (const OutputClosed&) {
        // Nobody reads any more: no message, and no more is written anywhere.
        ReturnToIdle(state, view);
        host.setExitStatus(kExitOutputClosed);
        host.requestClose();
        return;
    }
    if (!argumentError) {
        state.blinkState = true;
        state.listingBusy = false;
        return;
    }
    // The window returns to idle first, so that the close request is not refused and the
    // program always ends.
    ReturnToIdle(state, view);
    view.dialogs().messageBox(QStringLiteral("Command Line Argument Error!"), kTitle,
                              MessageIcon::None);
    // The box keeps its one text. Without a display its line goes to standard error, where the
    // cause can follow it, the way command-line tools say which file failed and why.
    if (host.headless() && !cause.isEmpty())
        view.dialogs().messageBox(cause, kTitle, MessageIcon::None);
    host.setExitStatus(kExitArgumentError);
    host.requestClose();
}

}  // namespace lumarist
