#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/frmMain.h"
#include "platform/PlatformError.h"
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumarist {

namespace {

const char kUsage[] =
    "Usage: lumarist [FOLDER | $cf] [/s FILE] [/nf WIDTH] [/hl LENGTH] [/tn] [/ft] [/no]\n"
    "                [/cmp FILE] [/csv FILE] [/json FILE]\n"
    "       lumarist --help | --version\n"
    "\n"
    "Lists a folder as a fixed-column text: name, size in bytes (a folder's whole tree),\n"
    "date and time modified, attribute letters. With no arguments the window opens on the\n"
    "current folder. With a folder, the listing is made with the window hidden, saved to\n"
    "FILE (/s) or else printed on the default printer, and the program ends.\n"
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
    "  /cmp FILE  compare the folder with the listing saved in FILE: the result, one line\n"
    "             per entry new (+), gone (-), changed (*) or unreadable (!), is saved or\n"
    "             printed in place of the listing\n"
    "  /csv FILE  write the entries as CSV to FILE (name,kind,size,modified,attributes)\n"
    "  /json FILE write the entries as JSON Lines to FILE; with /csv or /json alone\n"
    "             nothing is printed\n"
    "Switches are case-sensitive; a later switch wins over an earlier one.\n"
    "\n"
    "Exit status: 0 when the listing was saved or printed (or the window was used),\n"
    "1 after \"Command Line Argument Error!\" (a bad value, a save that failed), 2 without a\n"
    "display when there is nothing to list (no arguments, or no such folder), 3 when\n"
    "printing failed, 4 when /cmp found the folder different from the saved listing (the\n"
    "result was saved or printed). Without a display every message goes to standard error.\n"
    "\n"
    "Example: lumarist /usr/share/doc /s doc-listing.txt /nf 60\n"
    "         lumarist /srv/archive /cmp archive.txt /s changes.txt\n";

// Without a display standard error carries the program's own messages, one line each; the
// offscreen platform's chatter about what it cannot do would only bury them.
void quietPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int Main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("Lumarist " LUMARIST_VERSION);
        return 0;
    }

    // Without a display the program still lists, saves and prints: it uses the offscreen
    // platform and writes its messages to standard error.
    const bool headless = !haveDisplay();
    if (headless && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (headless) qInstallMessageHandler(quietPlatformMessages);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumarist"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARIST_VERSION));
    const QStringList arguments = app.arguments().mid(1);

    std::unique_ptr<Dialogs> dialogs;
    if (headless) dialogs = std::make_unique<StderrDialogs>();
    std::unique_ptr<frmMain> window;
    try {
        window = std::make_unique<frmMain>(std::move(dialogs), arguments, headless);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "Lumarist: %s\n", errorText(error).toLocal8Bit().constData());
        return 1;
    }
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
