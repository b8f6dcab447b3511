#include "listing/BuildListing.h"

#include "listing/FolderSizeReader.h"
#include "listing/ListOrder.h"
#include "listing/MainState.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);

// Gives the event loop a turn, and blinks the circle, whenever the pace interval has passed
// since the last turn. A scan never waits for a timer: it only lets the window breathe.
class Pacer {
public:
    Pacer(MainState& state, MainView& view) : state_(state), view_(view) { clock_.start(); }

    void paceItem() {
        if (clock_.nsecsElapsed() < std::chrono::nanoseconds(state_.paceInterval).count()) return;
        view_.blink(state_.blinkState);
        state_.blinkState = !state_.blinkState;
        view_.yieldToEventLoop();
        clock_.restart();
    }

    // For a long size read: keeps the window live and tells whether to go on.
    bool keepGoing() {
        paceItem();
        return !state_.cancelRequested;
    }

private:
    MainState& state_;
    MainView& view_;
    QElapsedTimer clock_;
};

// True when this failure is the one the scan takes over; false when it must leave the scan.
bool takeOver(MainState& state) {
    if (state.failureAbsorbed) return false;
    state.failureAbsorbed = true;
    return true;
}

EntryOptions entryOptions(const MainState& state) {
    return {state.layout.nameWidth, state.namesOnly, state.truncateNames, dateForm(state)};
}

bool isSkippedFolder(const QByteArray& name) {
    return name == "System Volume Information";
}

// How a pass treats what it reads: a listing scan makes each entry's line as it goes and takes
// failures over as the listing does; a read for the entries alone (an export, a comparison
// with nothing listed) keeps every unreadable entry as such, without a word.
struct PassMode {
    bool lines = true;
    bool quiet = false;
};

// Notes a failure for the run's account of what could not be read, by its full path.
// `item` names the entry in hand, for a failure that names no path of its own.
void noteReadProblem(MainState& state, const PlatformError& error, QByteArrayView item) {
    if (state.readProblems.size() >= ScanState::kMaxReadProblems) return;
    const QByteArray path = error.path().isEmpty() ? item.toByteArray() : error.path();
    state.readProblems.push_back({state.listFolder + path, error.number(), error.description()});
}

// The line of entry `index` of the snapshot, added to List1; an unreadable file has none.
// Where the entries' data follows, the snapshot keeps the offset that gave the line's local time.
void addLine(MainState& state, std::size_t index, const EntryOptions& options, QByteArray& line) {
    EntrySnapshot& snapshot = state.snapshot;
    const EntryRecord& record = snapshot.record(index);
    line.truncate(0);  // the buffer is kept for the next line
    if (record.unreadable()) {
        if (!record.isFolder()) return;
        line = unreadableFolderLine(snapshot.shownName(index), record.error);
    } else {
        std::optional<LocalTime> local;
        if (state.entryOrderWanted) local.emplace();
        appendEntryLine(line, snapshot.shownName(index),
                        record.isFolder() ? EntryKind::Folder : EntryKind::File,
                        snapshot.facts(index), options, state.locale, local ? &*local : nullptr);
        // A names-only line has no date: the offset stays unknown.
        if (local && !options.namesOnly)
            if (const std::optional<int> offset = plainUtcOffset(record.seconds, *local))
                snapshot.setUtcOffset(index, *offset);
    }
    state.list1.push_back(line, static_cast<std::uint32_t>(index));
}

// The name the program's own working folder has in the listed folder, when it lies there; empty
// otherwise. The working folder is known by a path through its descriptor, so its own path is
// the one the system resolves.
QByteArray ownFolderName(const MainState& state) {
    const QByteArray own = ownWorkFolder(state);
    if (own.isEmpty()) return {};
    const QString resolved = QFileInfo(QFile::decodeName(own)).canonicalFilePath();
    if (resolved.isEmpty()) return {};
    const QFileInfo work(resolved);
    // The listed folder is taken as the listing names it: resolving it would ask its file system,
    // which may be a hung mount, on the window's thread.
    QByteArray listed = state.listFolder;
    while (listed.size() > 1 && listed.endsWith('/')) listed.chop(1);
    if (QFile::encodeName(work.absolutePath()) != listed) return {};
    return QFile::encodeName(work.fileName());
}

void folderPass(MainState& state, MainView& view, Folder& folder, Pacer& pacer, PassMode mode) {
    state.scanPhase = ScanPhase::FolderPass;
    const EntryOptions options = entryOptions(state);
    const std::vector<QByteArray>& names = folder.subFolders();
    EntrySnapshot& snapshot = state.snapshot;

    // Which sub-folders are read at all: not the ones known to be unreadable, not the skipped,
    // not the program's own working folder.
    std::vector<bool> wanted(names.size());
    std::vector<bool> left(names.size());
    const QByteArray ownFolder = ownFolderName(state);
    for (std::size_t i = 0; i < names.size(); ++i) {
        left[i] = isSkippedFolder(names[i]) || (!ownFolder.isEmpty() && names[i] == ownFolder);
        wanted[i] = !left[i] && !state.deniedList.contains(deniedFolderEntry(state, names[i]));
    }
    const KeepGoing keepGoing = [&pacer] { return pacer.keepGoing(); };
    std::optional<FolderSizeReader> readAhead;
    if (state.sizeReaders > 0) readAhead.emplace(folder, names, wanted, state.sizeReaders);

    QByteArray line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        if (state.cancelRequested) return;
        state.currentFolder = name;
        state.hasCurrentFolder = true;
        try {
            if (wanted[i]) {
                snapshot.setRead(i, readAhead ? readAhead->take(i, keepGoing)
                                              : folder.folderFacts(name, keepGoing));
            } else if (!left[i]) {
                snapshot.setUnreadable(i, state.deniedList.reason(deniedFolderEntry(state, name)));
            }
        } catch (const SizeReadStopped&) {
            return;  // Cancel while the size was read: the item in hand is dropped
        } catch (const EntryGone&) {
            // Gone since the names were read: no line, and no failure.
        } catch (const PlatformError& error) {
            if (!mode.quiet) {
                noteReadProblem(state, error, name);
                if (!takeOver(state)) throw;
                view.dialogs().messageBox(
                    errorText(error) + QStringLiteral("\r\nFolder: ") + pathText(displayName(name)),
                    kTitle, MessageIcon::None);
                state.deniedList.add(deniedFolderEntry(state, name), error.number());
            }
            snapshot.setUnreadable(i, error.number());
        }
        if (mode.lines && snapshot.record(i).listed()) addLine(state, i, options, line);
        pacer.paceItem();
    }
}

// The names of the files the file pass reads nothing of: the ones DeniedList holds in this
// folder, and the skipped file where this folder holds it. Looked up by name, a million files
// cost no million paths before the first is read.
QSet<QByteArray> skippedFileNames(const MainState& state, const QByteArray& listFolder) {
    QSet<QByteArray> names;
    for (const QByteArray& path : state.deniedList.entries())
        if (path.startsWith(listFolder)) names.insert(path.mid(listFolder.size()));
    for (const QByteArray& skipped :
         {QByteArray("c:\\hiberfil.sys"), QByteArray("C:\\hiberfil.sys")})
        if (skipped.startsWith(listFolder)) names.insert(skipped.mid(listFolder.size()));
    return names;
}

// Which files of the folder at `listFolder` the file pass reads: null for all of them.
FileFactsReader::Wanted wantedFiles(const MainState& state, const QByteArray& listFolder) {
    QSet<QByteArray> skipped = skippedFileNames(state, listFolder);
    if (skipped.isEmpty()) return {};
    return [skipped = std::move(skipped)](QByteArrayView name) {
        return !skipped.contains(QByteArray::fromRawData(name.data(), name.size()));
    };
}

// `ahead`, when given, has been reading the files' facts since their names began to come in.
void filePass(MainState& state, Folder& folder, std::unique_ptr<FileFactsReader> ahead,
              Pacer& pacer, PassMode mode) {
    state.scanPhase = ScanPhase::FilePass;
    const EntryOptions options = entryOptions(state);
    if (state.cancelRequested) return;  // before any file is read ahead
    const NameList& file1 = *state.file1;
    const std::size_t count = file1.size();
    EntrySnapshot& snapshot = state.snapshot;
    const std::size_t first = snapshot.folderCount();
    // A path is made in place behind the folder's part, which is kept: no allocation per file.
    const QByteArray& folderPart = state.listFolder;
    const auto pathOf = [&folderPart](QByteArray& path, QByteArrayView name) -> QByteArray& {
        if (!path.startsWith(folderPart)) path = folderPart;
        path.truncate(folderPart.size());
        return path.append(name);
    };
    if (ahead) {
        ahead->allNamesRead(folder, file1);
    } else {
        ahead = std::make_unique<FileFactsReader>(
            folder, file1,
            FileFactsReader::wantedAmong(wantedFiles(state, state.listFolder), file1),
            state.sizeReaders);
    }
    FileFactsReader& readAhead = *ahead;
    const KeepGoing keepGoing = [&pacer] { return pacer.keepGoing(); };
    QByteArray line;
    for (std::size_t index = 0; index < count; ++index) {
        if (state.cancelRequested) return;
        const QByteArrayView name = file1[index];
        pathOf(state.currentFilePath, name);
        try {
            if (readAhead.wanted(index)) {
                snapshot.setRead(first + index, readAhead.take(index, keepGoing));
            } else if (state.deniedList.contains(state.currentFilePath)) {
                snapshot.setUnreadable(first + index,
                                       state.deniedList.reason(state.currentFilePath));
            }
        } catch (const SizeReadStopped&) {
            return;
        } catch (const EntryGone&) {
            // Gone since the names were read: no line, and no failure.
        } catch (const PlatformError& error) {
            if (!mode.quiet) {
                noteReadProblem(state, error, name);
                if (!takeOver(state)) throw;
            }
            // The first failing file has no line; it is read again next time.
            snapshot.setUnreadable(first + index, error.number());
        }
        if (mode.lines && snapshot.record(first + index).listed())
            addLine(state, first + index, options, line);
        pacer.paceItem();
    }
}

// Runs `work` aside, calling `breathe` every few milliseconds until it is done. `beside`, when
// given, runs on this thread meanwhile (after the work where the work runs in place). Without a
// window there is nobody to keep answering meanwhile: unless something is to be done beside it,
// the work runs in place, with no thread to start.
void runAside(const MainState& state, const std::function<void()>& breathe,
              const std::function<void()>& work, const std::function<void()>& beside = {}) {
    const auto inPlace = [&] {
        work();
        if (beside) beside();
    };
    if (state.sizeReaders <= 0 || (state.windowless && !beside)) return inPlace();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_all();
        });
    } catch (const std::system_error&) {
        return inPlace();  // no thread to be had: the window waits, as it always did
    }
    struct Joiner {
        std::thread& thread;
        ~Joiner() { thread.join(); }
    } joiner{worker};
    if (beside) beside();
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(2), [&] { return done; })) {
        lock.unlock();
        breathe();
        lock.lock();
    }
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

// The longest list of entry lines that is sorted, and whose text is made and written, on the
// window's own thread: that takes well under a millisecond, less than starting a thread.
constexpr std::size_t kInPlaceLines = 2048;

// Runs work on the entry lines aside, unless there are so few that it is done at once.
void runAsideUnlessShort(const MainState& state, const std::function<void()>& breathe,
                         const std::function<void()>& work,
                         const std::function<void()>& beside = {}) {
    if (state.list1.size() <= kInPlaceLines) {
        work();
        if (beside) beside();
        return;
    }
    runAside(state, breathe, work, beside);
}

// Reads the folder's names aside while the window keeps its turns. The read is asked every few
// hundred names whether to go on and stops soon after Cancel is pressed: then there is no folder,
// and nothing is listed. With `toList` the files' facts are read from the first names on.
OpenedFolder readNames(MainState& state, Pacer& pacer, const QByteArray& folderPath, bool toList) {
    if (state.cancelRequested) return {};  // pressed before the read began: nothing is read
    FileSystem& fileSystem = *state.fileSystem;
    std::atomic<bool> stop{false};
    const std::thread::id windowThread = std::this_thread::get_id();
    const KeepGoing keepGoing = [&] {
        // Read in place (no reader threads) the read paces the window itself; aside, only the
        // window's thread looks at Cancel, and tells the reader through `stop`.
        if (std::this_thread::get_id() == windowThread) return pacer.keepGoing();
        return !stop.load(std::memory_order_relaxed);
    };
    const auto breathe = [&] {
        pacer.paceItem();
        if (state.cancelRequested) stop.store(true, std::memory_order_relaxed);
    };
    OpenedFolder opened;
    if (toList && state.sizeReaders > 0)
        opened.filesAhead = std::make_unique<FileFactsReader>(
            wantedFiles(state, withSeparator(folderPath)), state.sizeReaders);
    try {
        runAside(state, breathe, [&] {
            opened.folder = fileSystem.getFolder(folderPath, keepGoing, opened.filesAhead.get());
        });
    } catch (const SizeReadStopped&) {
        return {};
    }
    return opened;
}

// The listing's text as ListingFile holds it: the heading block, the sorted entry lines, the
// totals, every line cut and ended with CR LF.
QByteArray listingBytes(const QByteArray& heading, const Layout& layout, const LineList& lines,
                        const QByteArray& totals) {
    QByteArray text;
    qsizetype size = heading.size() + 3 * 2 + totals.size() + 4;
    size += 2 * (layout.columnHeading.size() + separatorLine(layout.nameWidth).size());
    for (const QByteArrayView line : lines) size += line.size() + 2;
    text.reserve(size);
    text += heading;
    text += "\r\n";
    text += CutLine(layout.columnHeading, layout.cutLength) + "\r\n";
    text += CutLine(separatorLine(layout.nameWidth), layout.cutLength) + "\r\n";
    for (const QByteArrayView line : lines) {
        text += CutLine(QByteArray::fromRawData(line.data(), line.size()), layout.cutLength);
        text += "\r\n";
    }
    if (!totals.isEmpty()) text += "\r\n" + totals + "\r\n";
    return text;
}

// Makes the listing, writes ListingFile once and hands the listing to the view. With Folders at
// Top the folder lines come first, and ListingFile holds the shown text and one more CR LF, as
// after the menu's rewrite.
void writeListing(MainState& state, MainView& view, const std::function<void()>& breathe) {
    state.scanPhase = ScanPhase::Writing;
    const Layout layout = state.layout;  // the writer's own: the window runs on meanwhile
    const QByteArray path = listingFilePath(state);
    const QByteArray heading =
        ListingHeading(state, state.listedFolder, state.breakHeading, layout.cutLength);
    FileSystem& fileSystem = *state.fileSystem;
    LineList& lines = state.list1;
    const QByteArray totals =
        state.totals ? CutLine(totalsLine(state.listingTotals, state.locale), layout.cutLength)
                     : QByteArray();
    const bool foldersAtTop = state.foldersAtTop;
    const bool writeFile = !state.listingFileFollows && listingFileOnDisk(state);
    ListingBuffer shown;
    QByteArray written;
    const auto makeAndWrite = [&] {
        QByteArray text = listingBytes(heading, layout, lines, totals);
        // The lines live on in the text; a long listing need not be held twice.
        lines.clear();
        if (foldersAtTop) {
            text = withFoldersFirst(text);
            written = text + "\r\n";
        } else {
            written = text;
        }
        if (writeFile) {
            const auto file = fileSystem.createFile(path);
            file->write(written);
            file->close();
        }
        // Indexed here, so that the window only takes the finished buffer.
        shown.setText(std::move(text));
    };
    runAsideUnlessShort(state, breathe, makeAndWrite, state.whileWriting);
    state.listing = std::move(shown);
    state.rewrittenBy.clear();
    state.listingFile = std::move(written);
    view.showListing(state.listing);
}

}  // namespace

std::function<void()> WindowTurns(const MainState& state, MainView& view) {
    QElapsedTimer clock;
    clock.start();
    return [&state, &view, clock]() mutable {
        if (clock.nsecsElapsed() < std::chrono::nanoseconds(state.paceInterval).count()) return;
        view.yieldToEventLoop();
        clock.restart();
    };
}

bool EntriesFromLastScanAtHand(const MainState& state) {
    return state.entriesFromLastScan && state.snapshot.complete() &&
           state.snapshot.folder() == state.listedFolder;
}

const EntrySnapshot& ScanEntries(MainState& state, MainView& view) {
    if (EntriesFromLastScanAtHand(state)) return state.snapshot;
    const BusyWhileInScope busy(state, view);
    state.snapshot.clear();
    state.listFolder = withSeparator(state.listedFolder);
    Pacer pacer(state, view);
    OpenedFolder opened = readNames(state, pacer, state.listedFolder, true);
    if (!opened) throw SizeReadStopped();
    Folder& folder = *opened.folder;
    state.file1 = std::make_shared<const NameList>(folder.takeFiles());
    state.snapshot.start(state.listedFolder, folder.subFolders(), state.file1);
    folderPass(state, view, folder, pacer, {false, true});
    filePass(state, folder, std::move(opened.filesAhead), pacer, {false, true});
    if (state.cancelRequested) {
        state.snapshot.clear();
        throw SizeReadStopped();
    }
    state.snapshot.setComplete(true);
    return state.snapshot;
}

OpenedFolder ReadFolderNames(MainState& state, MainView& view, const QByteArray& path,
                             bool toList) {
    Pacer pacer(state, view);
    return readNames(state, pacer, path, toList);
}

QByteArray withSeparator(QByteArray path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

void ReturnToIdle(MainState& state, MainView& view) {
    state.cancelRequested = false;
    state.listingBusy = false;
    state.scanPhase = ScanPhase::Idle;
    view.setBusy(false);
}

void MarkBusy(MainState& state, MainView& view) {
    state.listingBusy = true;
    view.setBusy(true);
}

QByteArray ListingHeading(const MainState& state, const QByteArray& folder, bool breakHeading,
                          int cutLength) {
    const qint64 now = state.clock ? state.clock() : 0;
    return FolderHeading(displayName(folder),
                         headingDateTimeText(now, state.locale, dateForm(state)), breakHeading,
                         state.layout.nameWidth, cutLength);
}

void BuildListing(MainState& state, MainView& view, OpenedFolder opened) {
    // Entry: a failure here goes straight to the caller.
    MarkBusy(state, view);
    state.failureAbsorbed = false;
    state.listingPartial = false;
    state.hasCurrentFolder = false;
    state.currentFolder.clear();
    state.currentFilePath.clear();
    state.list1.clear();
    state.listingTotals.clear();
    state.snapshot.clear();
    const QByteArray folderPath = state.listedFolder;
    state.listFolder = withSeparator(folderPath);
    Pacer pacer(state, view);
    const auto breathe = [&pacer] { pacer.paceItem(); };
    if (!opened) {
        // Read here, File1 refilled from it: a rescan sees the folder as it is. The old names
        // need not stay while the new are read.
        state.file1 = std::make_shared<const NameList>();
        opened = readNames(state, pacer, folderPath, true);
        if (opened) state.file1 = std::make_shared<const NameList>(opened.folder->takeFiles());
    }
    if (opened) {
        Folder* folder = opened.folder.get();
        state.snapshot.start(folderPath, folder->subFolders(), state.file1);
        // Moving a growing list's records costs the window a long pause once it is large.
        state.list1.reserve(state.snapshot.size());
        // The lines' entries are kept for the data or the comparison that follows, whose
        // order is then the lines' own.
        state.list1.keepTags(state.entryOrderWanted &&
                             state.snapshot.size() <= std::numeric_limits<std::uint32_t>::max());
        if (state.entryOrderWanted) state.snapshot.keepUtcOffsets();
        folderPass(state, view, *folder, pacer, {});
        filePass(state, *folder, std::move(opened.filesAhead), pacer, {});
        state.snapshot.setComplete(!state.cancelRequested);
    }
    state.listingTotals = totalsOf(state.snapshot);
    // The passes look at Cancel before each item; pressed later (while sorting or writing), it
    // no longer takes anything from the listing.
    state.listingPartial = state.cancelRequested;
    std::vector<std::uint32_t> lineOrder;
    runAsideUnlessShort(state, breathe, [&] {
        state.list1.sort();
        // Read while the lines are sorted, their bytes are in the cache for the write after.
        if (state.list1.keepsTags()) lineOrder = state.list1.tags();
    });
    state.snapshot.setLineOrder(std::move(lineOrder));

    try {
        writeListing(state, view, breathe);
    } catch (const PlatformError& error) {
        if (!takeOver(state)) throw;
        view.dialogs().messageBox(errorText(error), kTitle, MessageIcon::None);
    }
    ReturnToIdle(state, view);
}

}  // namespace lumarist
