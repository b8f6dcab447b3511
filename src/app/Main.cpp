#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/frmMain.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumarist {

namespace {

const char kUsage[] =
    "Usage: lumarist [FOLDER | $cf] [/s FILE] [/nf WIDTH] [/hl LENGTH] [/tn] [/ft] [/no] [/iso]\n"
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
    "  /nf WIDTH  width of the name field, 40 to 200 (default 40)\n"
    "  /hl LENGTH cut every line at LENGTH characters, 1 to 32000 (default 1000)\n"
    "  /tn        cut file names to 40 characters, folder names to 31\n"
    "  /ft        folders at the top of the listing\n"
    "  /no        names only\n"
    "  /iso       dates as yyyy-mm-dd hh:mm:ss, in the heading and every entry\n"
    "Switches are case-sensitive; a later switch wins over an earlier one.\n"
    "\n"
    "  --open [FOLDER] open the window listing FOLDER (the current folder without one)\n"
    "  -h, --help      this text (-h alone)\n"
    "  -V, --version   the version (-V alone)\n"
    "Any other first argument that starts with \"--\" is a usage error; a folder of such a\n"
    "name is reached as ./--name.\n"
    "\n"
    "Exit status: 0 when the listing was saved or printed (or the window was used),\n"
    "1 after \"Command Line Argument Error!\" (a bad value, a save that failed), 2 without a\n"
    "display when there is nothing to list (no arguments, or no such folder) and after a\n"
    "usage error, 3 when printing failed. Without a display every message goes to standard\n"
    "error.\n"
    "\n"
    "Example: lumarist /usr/share/doc /s doc-listing.txt /nf 60\n";

// Without a display standard error carries the program's own messages, one line each; the
// offscreen platform's chatter about what it cannot do would only bury them.
void quietPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// A command line the program cannot take: one line on what is wrong, one on where to look.
int usageError(const QByteArray& what) {
    std::fprintf(stderr, "lumarist: %s\nTry 'lumarist --help'.\n", what.constData());
    return kExitUsageError;
}

}  // namespace

int Main(int argc, char** argv) {
    // The program's own options come first, before anything else runs. "-h" and "-V" count only
    // alone; with more after them they are a folder's name, as they always were.
    const QByteArray first = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
    if (first == "--help" || (argc == 2 && first == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == "--version" || (argc == 2 && first == "-V")) {
        std::puts("Lumarist " LUMARIST_VERSION);
        return 0;
    }
    // "--open" opens the window without a listing request. A launcher with no folder chosen
    // passes it alone: the window then opens on the current folder, as with no arguments.
    const bool openWindow = first == "--open";
    QString openFolder;
    if (openWindow && argc > 3) return usageError("'--open' takes one folder");
    if (openWindow && argc == 3) {
        struct stat facts {};
        const int error = ::stat(argv[2], &facts) != 0 ? errno
                          : S_ISDIR(facts.st_mode)     ? 0
                                                       : ENOTDIR;
        if (error != 0) {
            std::fprintf(stderr, "lumarist: cannot open '%s': %s\n", argv[2], std::strerror(error));
            return kExitUsageError;
        }
        openFolder = pathText(argv[2]);
    } else if (!openWindow && first.startsWith("--")) {
        return usageError("unknown option '" + first + "'");
    }

    // Without a display the program still lists, saves and prints: it uses the offscreen
    // platform and writes its messages to standard error.
    const bool headless = !haveDisplay();
    if (headless && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) qInstallMessageHandler(quietPlatformMessages);
    if (headless && openWindow) {
        std::fputs("lumarist: '--open' needs a display\n", stderr);
        return kExitUsageError;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumarist"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));
    const QStringList arguments = openWindow ? QStringList() : app.arguments().mid(1);

    std::unique_ptr<Dialogs> dialogs;
    if (headless) dialogs = std::make_unique<StderrDialogs>();
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>(std::move(dialogs), arguments, headless);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "Lumarist: %s\n", errorText(error).toLocal8Bit().constData());
        return 1;
    }
    if (!openFolder.isEmpty()) window->setStartFolder(openFolder);
    QObject::connect(window.get(), &frmMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Without a display nobody sees the start-up listing of a run that lists a folder of its
    // own and ends.
    const std::optional<QString> folder =
        folderToList(joinedCommandLine(arguments), QDir::currentPath());
    window->Load(!(headless && folder && QFileInfo(*folder).isDir()));
    window->showMaximized();
    QTimer::singleShot(0, window.get(), [&window] { window->Activate(); });
    app.exec();
    return window->exitStatus();
}

}  // namespace lumarist
