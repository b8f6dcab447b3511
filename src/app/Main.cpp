#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/SystemServices.h"
#include "app/frmMain.h"
#include "platform/AppTitle.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/RunEnding.h"
#include "platform/StandardError.h"
#include "platform/StandardOutput.h"
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef LUMARIST_HAVE_XCB
#include <xcb/xcb.h>
#endif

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

const char kUsage[] =
    "Usage: lumarist [FOLDER | $cf] [/s FILE | /s -] [/nf WIDTH] [/hl LENGTH] [/tn] [/ft] [/no]\n"
    "                [/iso] [/lf] [/cmp FILE] [/csv FILE] [/json FILE]\n"
    "       lumarist --open [FOLDER]\n"
    "       lumarist --help | --version\n"
    "\n"
    "Lists a folder as a fixed-column text: name, size in bytes (a folder's whole tree),\n"
    "date and time modified, attribute letters. With no arguments the window opens on the\n"
    "current folder. With a folder, the listing is made with the window hidden, saved to\n"
    "FILE (/s) or else printed on the default printer, and the program ends.\n"
    "With --open the window opens listing FOLDER, and nothing is printed or saved.\n"
    "\n"
    "  FOLDER     the text before the first blank that is followed by \"/\"; a folder\n"
    "             path may contain blanks, a save path may not\n"
    "  $cf        the current folder (quote it in a shell: '$cf')\n"
    "  /s FILE    save the listing to FILE instead of printing it\n"
    "  /s -       write the listing to standard output (messages go to standard error)\n"
    "  /nf WIDTH  width of the name field, 40 to 200 (default 40)\n"
    "  /hl LENGTH cut every line at LENGTH characters, 1 to 32000 (default 1000)\n"
    "  /tn        cut file names to 40 characters, folder names to 31\n"
    "  /ft        folders at the top of the listing\n"
    "  /no        names only\n"
    "  /iso       dates as yyyy-mm-dd hh:mm:ss, in the heading and every entry\n"
    "  /lf        lines of the saved or written listing end in LF, not CR LF\n"
    "  /cmp FILE  compare the folder with the listing saved in FILE: the result, one line\n"
    "             per entry new (+), gone (-), changed (*) or unreadable (!), is saved or\n"
    "             printed in place of the listing\n"
    "  /csv FILE  write the entries as CSV to FILE (name,kind,size,modified,attributes)\n"
    "  /json FILE write the entries as JSON Lines to FILE; with /csv or /json alone\n"
    "             nothing is printed. FILE \"-\" is standard output, which takes one of\n"
    "             /s -, /csv - and /json -\n"
    "Switches are case-sensitive; a later switch wins over an earlier one. A token after the\n"
    "folder that starts with \"/\" and is no switch (nor a switch's value) is ignored, and\n"
    "reported on standard error as \"lumarist: ignored: TOKEN\".\n"
    "\n"
    "  --open [FOLDER] open the window listing FOLDER (the current folder without one)\n"
    "  -h, --help      this text (-h alone)\n"
    "  -V, --version   the version (-V alone)\n"
    "Any other first argument that starts with \"--\" is a usage error; a folder of such a\n"
    "name is reached as ./--name.\n"
    "\n"
    "Exit status: 0 when the listing was saved or printed (or the window was used),\n"
    "1 after \"Command Line Argument Error!\" (a bad value, a save that failed) or when\n"
    "memory ran out, 2 without a display when there is nothing to list (no arguments, or\n"
    "no such folder) and after a usage error, 3 when printing failed, 4 when /cmp found\n"
    "the folder different from the saved listing (the result was saved or printed), 5 when\n"
    "it was saved or printed but an entry could not be read for a reason other than a\n"
    "denial, 141 when standard output's reader went away, 128 + N when signal N (TERM,\n"
    "INT, HUP, QUIT) ended the run. Without a display every message goes to standard\n"
    "error, each line beginning \"lumarist: \"; after \"Command Line Argument Error!\" a\n"
    "second line says what failed and why.\n"
    "\n"
    "Example: lumarist /usr/share/doc /s doc-listing.txt /nf 60\n"
    "         lumarist /srv/archive /cmp archive.txt /s changes.txt\n"
    "         lumarist /var/log /s - /lf | grep ' F$'\n";

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != 0;
}

// Whether an X server answers at DISPLAY. Connecting is the only sure test: a DISPLAY left
// behind by an old remote session or set for a cron job names a server that is gone, and the
// toolkit ends the process when it cannot connect.
bool x11Reachable() {
    if (!named("DISPLAY")) return false;
#ifdef LUMARIST_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
#else
    return true;
#endif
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

// What the command line asks for, as far as its switches tell; nothing for an empty one or one
// whose switches are refused (the run says why later).
std::optional<BatchRequest> requestOf(const Arguments& arguments) {
    const QByteArray commandLine = joinedCommandLine(arguments);
    if (commandLine.isEmpty()) return std::nullopt;
    ListingOptions options;
    BatchRequest batch;
    try {
        applySwitches(commandLineTokens(commandLine), options, batch);
    } catch (const CommandLineError&) {
        return std::nullopt;
    }
    return batch;
}

// Whether the command line sends the listing (or the comparison's result) to the printer. A
// listing saved or written out, or entries exported, is the same text whatever fonts the system
// has; only paper needs them. A command line whose switches are refused prints nothing.
bool printsOnPaper(const Arguments& arguments) {
    const std::optional<BatchRequest> batch = requestOf(arguments);
    return batch && batch->printed();
}

// A command line the program cannot take: one line on what is wrong, one on where to look.
int usageError(const QByteArray& what) {
    sayOnStandardError(what + "\nTry 'lumarist --help'.");
    return kExitUsageError;
}

}  // namespace

int Main(int argc, char** argv) {
    holdStandardStreams();
    // Before anything can be left behind: the working folder, a save under way.
    prepareRunEndings();
    // The program's own options come first, before anything else runs. "-h" and "-V" count only
    // alone; with more after them they are a folder's name, as they always were.
    const QByteArray first = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (first == "--help" || (argc == 2 && first == "-h")) {
        std::fputs(kUsage, stdout);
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
    // Standard output carries one text: two of them there would run into each other.
    const std::optional<BatchRequest> request = requestOf(arguments);
    if (!openWindow && request && request->standardOutputTargets() > 1)
        return usageError("standard output takes one of '/s -', '/csv -' and '/json -'");
    int toolkitArgc = 1;
    char programName[] = "lumarist";
    char* toolkitArgv[] = {argc > 0 ? argv[0] : programName, nullptr};

    // Without a display that answers the program still lists, saves and prints: it uses the
    // offscreen platform and writes its messages to standard error.
    const bool headless = !x11Reachable() && !waylandReachable();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Offscreen has the system's fonts for the printer. A run that does not print draws no text,
    // and the minimal platform spares it reading the font configuration, a good part of a small
    // folder's run; offscreen stands in where that platform is not installed.
    if (headless && (platform == nullptr || !drawsNowhere(platform)))
        setenv("QT_QPA_PLATFORM", printsOnPaper(arguments) ? "offscreen" : "minimal;offscreen", 1);
    voiceToolkitMessages(headless ? ToolkitMessages::OnlySevere : ToolkitMessages::All);
    if (headless && openWindow) {
        sayOnStandardError(QByteArrayLiteral("'--open' needs a display"));
        return kExitUsageError;
    }

    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));
    // A window opened on a folder lists it and is asked for nothing else.
    if (openWindow) arguments.clear();
    // A switch mistyped ("/S", "/save") changes nothing, so the run would go its way (print,
    // most likely) without a word: say which tokens were passed over, once for the run.
    for (const QByteArray& token : ignoredTokens(joinedCommandLine(arguments)))
        sayOnStandardError("ignored: " + displayName(token));

    std::unique_ptr<Dialogs> dialogs;
    if (headless) dialogs = std::make_unique<StderrDialogs>();
    // The services outlive the window that uses them.
    SystemServices services(std::move(dialogs));
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>(services.services(), arguments, headless);
    } catch (const PlatformError& error) {
        sayOnStandardError(errorText(error));
        return 1;
    }
    services.setWindow(window.get());
    if (!openFolder.isEmpty()) window->setStartFolder(openFolder);
    QObject::connect(window.get(), &frmMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Without a display every run ends after its command line is handled (a listing saved or
    // printed, or the reason there is none): nobody would see the start-up listing.
    window->Load(!headless);
    // A window nobody can see is not shown: drawing it would cost a small folder's run more than
    // its listing.
    if (!headless) window->showMaximized();
    QTimer::singleShot(0, window.get(), [&window] { window->Activate(); });
    app.exec();
    const int status = window->exitStatus();
#if !defined(__SANITIZE_ADDRESS__) && !LUMARIST_LEAK_CHECKED
    // Without a display the run is over once the window has closed: what it wrote is written and
    // its working folder is gone. Taking the window and a listing of a million lines apart piece
    // by piece would only keep the caller waiting. (A build with the leak checker does it all.)
    if (headless) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
#endif
    return status;
}

}  // namespace lumarist
