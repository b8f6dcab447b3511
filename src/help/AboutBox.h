#pragma once

#include "platform/Registry.h"

#include <QString>

namespace lumarist {

class Dialogs;
class FileSystem;
class ProgramStarter;

struct AppVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The version this program was built as.
AppVersion applicationVersion();
// "2.2.1" as its three numbers; missing or unreadable parts count as 0.
AppVersion parseVersion(const QString& text);

// What frmAbout's Load puts into the box, with the description label's fixed text.
struct AboutTexts {
    QString caption;      // "About Lumarist"
    QString version;      // "Version 2.2.1"
    QString title;        // lblTitle
    QString description;  // lblDescription
    QString disclaimer;   // the maker's product line, CR LF, the copyright line
};
AboutTexts frmAboutLoad(const QString& appTitle, const AppVersion& version);

// Reads one registry value into value. A text loses the terminating NUL it was stored with; a
// 32-bit number becomes "&h" and the codes of its bytes in hexadecimal, last byte first, each
// without leading zeros; any other type leaves value as it was. A missing key or value empties
// value and answers false. The key is opened for reading only and always closed again.
bool GetKeyValue(Registry& registry, RegistryRoot root, const QString& keyName,
                 const QString& valueName, QString& value);

// cmdSysInfo: starts the system-information program the registry names, or the MSINFO32.EXE in
// the folder it names; when there is neither, or the program will not start, it says "System
// Information Is Unavailable At This Time".
void StartSysInfo(Registry& registry, ProgramStarter& starter, FileSystem& fileSystem,
                  Dialogs& dialogs);

}  // namespace lumarist
