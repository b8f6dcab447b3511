#include "app/Main.h"

#include "app/BatchRun.h"
#include "app/CommandLine.h"
#include "app/FolderPath.h"
#include "app/GuiPart.h"
#include "app/Usage.h"
#include "platform/AppTitle.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/PosixFileSystem.h"
#include "platform/Printer.h"
#include "platform/RunEnding.h"
#include "platform/StandardError.h"
#include "platform/StandardOutput.h"
#include "platform/StderrDialogs.h"

#include <QCoreApplication>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIST_LEAK_CHECKED 1
#endif
#endif
#ifndef LUMARIST_LEAK_CHECKED
#define LUMARIST_LEAK_CHECKED 0
#endif

namespace lumarist {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != 0;
}

// Whether a Wayland compositor listens on WAYLAND_DISPLAY's socket (a bare name lives in
// XDG_RUNTIME_DIR).
bool waylandReachable() {
    if (!named("WAYLAND_DISPLAY")) return false;
    QByteArray path = std::getenv("WAYLAND_DISPLAY");
    if (!path.startsWith('/')) {
        if (!named("XDG_RUNTIME_DIR")) return false;
        path = QByteArray(std::getenv("XDG_RUNTIME_DIR")) + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

// A platform that draws nowhere, which a run without a display can use as it is.
bool drawsNowhere(const char* platform) {
    const QByteArray name = QByteArray(platform).split(':').constFirst();
    return name == "offscreen" || name == "minimal";
}

// Whether the command line sends the listing (or the comparison's result) to the printer. A
// listing saved or written out, or entries exported, is the same text whatever fonts the system
// has; only paper needs them. A command line whose switches are refused prints nothing.
bool printsOnPaper(const CommandLineRead& read) {
    return !read.refused && !read.batch.commandLine.isEmpty() && read.batch.printed();
}

// Says which tokens of the command line were passed over: a switch mistyped ("/S", "/save")
// changes nothing, so the run would go its way (print, most likely) without a word.
void reportIgnoredTokens(const QByteArray& commandLine) {
    for (const QByteArray& token : ignoredTokens(commandLine))
        sayOnStandardError("ignored: " + displayName(token));
}

// Leaves at once once the run is over: what it wrote is written and its working folder is gone.
// Taking a listing of a million lines apart piece by piece would only keep the caller waiting.
// (A build with the leak checker does it all.)
[[maybe_unused]] void endNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The window part (app/GuiPart.h), loaded on first use from where this build put it. A run that
// needs it and cannot have it says why and ends with `status`.
class GuiPartAtHand {
public:
    explicit GuiPartAtHand(const char* path) : path_(path) {}
    const GuiPart* get() {
        if (!tried_) {
            tried_ = true;
            part_ = loadGuiPart(path_, why_);
        }
        return part_;
    }
    int refuse(const QByteArray& need, int status) const {
        sayOnStandardError(need + ": cannot load '" + path_ + "': " + why_);
        return status;
    }

private:
    QByteArray path_;
    QByteArray why_;
    const GuiPart* part_ = nullptr;
    bool tried_ = false;
};

// A run without a display: no window and no folder tree, only the command line's listing. The
// toolkit's GUI is started only when the run prints, as paper needs fonts; any other run has the
// core application alone, and never loads the window part. The command line is read here, once.
int runWithoutWindow(const Arguments& arguments, const CommandLineRead& read, char* programName,
                     GuiPartAtHand& gui) {
    const QByteArray& commandLine = read.batch.commandLine;
    const bool prints = printsOnPaper(read);
    const GuiPart* part = prints ? gui.get() : nullptr;
    if (prints && part == nullptr) return gui.refuse("cannot print", kExitPrintFailed);
    // Offscreen has the system's fonts for the printer.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (prints && (platform == nullptr || !drawsNowhere(platform)))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    voiceToolkitMessages(ToolkitMessages::OnlySevere);

    int toolkitArgc = 1;
    char* toolkitArgv[] = {programName, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (prints)
        app.reset(part->startPrintingApplication(toolkitArgc, toolkitArgv));
    else
        app = std::make_unique<QCoreApplication>(toolkitArgc, toolkitArgv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));
    reportIgnoredTokens(commandLine);

    PosixFileSystem fileSystem;
    StderrDialogs dialogs;
    std::unique_ptr<Printer> printer;
    // Only a printing run prints, and it has the part loaded.
    const auto makePrinter = [&printer, part]() -> Printer& {
        if (!printer) printer.reset(part->makePrinter());
        return *printer;
    };
    const auto run = std::make_unique<BatchRun>(fileSystem, dialogs, makePrinter, arguments);
    run->Load();
    run->Activate(read);
    run->close();
    const int status = run->exitStatus();
#if !defined(__SANITIZE_ADDRESS__) && !LUMARIST_LEAK_CHECKED
    endNow(status);
#endif
    return status;
}

// A command line the program cannot take: one line on what is wrong, one on where to look.
int usageError(const QByteArray& what) {
    sayOnStandardError(what + "\nTry 'lumarist --help'.");
    return kExitUsageError;
}

}  // namespace

int Main(int argc, char** argv, const char* guiPartPath) {
    holdStandardStreams();
    // Before anything can be left behind: the working folder, a save under way.
    prepareRunEndings();
    // The program's own options come first, before anything else runs. "-h" and "-V" count only
    // alone; with more after them they are a folder's name, as they always were.
    const QByteArray first = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (first == "--help" || (argc == 2 && first == "-h")) {
        std::fputs(usageText().constData(), stdout);
        return 0;
    }
    if (first == "--version" || (argc == 2 && first == "-V")) {
        std::printf("%s %s\n", kAppTitle, LUMARIST_VERSION);
        return 0;
    }
    // "--open" opens the window without a listing request. A launcher with no folder chosen
    // passes it alone: the window then opens on the current folder, as with no arguments.
    const bool openWindow = first == "--open";
    QByteArray openFolder;
    if (openWindow && argc > 3) return usageError("'--open' takes one folder");
    if (openWindow && argc == 3) {
        struct stat facts {};
        const int error = ::stat(argv[2], &facts) != 0 ? errno
                          : S_ISDIR(facts.st_mode)     ? 0
                                                       : ENOTDIR;
        if (error != 0) {
            sayOnStandardError("cannot open '" + QByteArray(argv[2]) +
                               "': " + std::strerror(error));
            return kExitUsageError;
        }
        openFolder = argv[2];
    } else if (!openWindow && first.startsWith("--")) {
        return usageError("unknown option '" + first + "'");
    }

    // The command line is ours, exactly as given: the toolkit sees only the program's name, so
    // that it takes none of its own options ("-style", "-display"...) out of a folder's path.
    Arguments arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    char programName[] = "lumarist";
    char* program = argc > 0 ? argv[0] : programName;
    // The command line read once; the window reads it again at each activation, as a user may
    // change the folder list meanwhile.
    const std::optional<QByteArray> current = currentFolder();
    const CommandLineRead read =
        readCommandLine(joinedCommandLine(arguments),
                        current ? cleanFolderPath(*current) : QByteArray(), ListingOptions());
    // Standard output carries one text: two of them there would run into each other.
    if (!openWindow && !read.refused && read.batch.standardOutputTargets() > 1)
        return usageError("standard output takes one of '/s -', '/csv -' and '/json -'");
    if (!openWindow && !read.refused && read.batch.treeWithoutRecord())
        return usageError("'/r' and '/hash' go with '/json FILE' or '/cmp FILE'");

    // Without a display that answers the program still lists, saves and prints, with no window:
    // it writes its messages to standard error. Only a named X display needs the window part to
    // find out; a run with none never loads it.
    GuiPartAtHand gui(guiPartPath);
    bool x11 = false;
    if (named("DISPLAY")) {
        if (gui.get() == nullptr) return gui.refuse("cannot reach the display", kExitArgumentError);
        x11 = gui.get()->x11Reachable();
    }
    const bool headless = !x11 && !waylandReachable();
    if (headless && openWindow) {
        sayOnStandardError(QByteArrayLiteral("'--open' needs a display"));
        return kExitUsageError;
    }
    if (headless) return runWithoutWindow(arguments, read, program, gui);

    // A window opened on a folder lists it and is asked for nothing else.
    if (openWindow) arguments.clear();
    if (gui.get() == nullptr) return gui.refuse("cannot show the window", kExitArgumentError);
    reportIgnoredTokens(joinedCommandLine(arguments));
    return gui.get()->runWindow(std::move(arguments), openFolder, program);
}

}  // namespace lumarist
