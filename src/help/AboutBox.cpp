/*
 * Prepares the About box's texts and starts a system-information program found through the
 * registry. The build's version string is split into numbers, which frmAboutLoad formats again for
 * display. StartSysInfo makes up to two lookups through GetKeyValue, whose false answer moves the
 * search on, while a PlatformError ends it.
 */
#include "help/AboutBox.h"

#include "help/Maker.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativeName.h"
#include "platform/PlatformError.h"
#include "platform/ProgramStarter.h"

#include <QStringList>

namespace lumarist {

AppVersion applicationVersion() {
    return parseVersion(QStringLiteral(LUMARIST_VERSION));
}

AppVersion parseVersion(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    // toInt gives 0 for text that is no number, so "2.x.1" becomes 2, 0, 1; parts after the third
    // are ignored.
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    return {part(0), part(1), part(2)};
}

AboutTexts frmAboutLoad(const QString& appTitle, const AppVersion& version) {
    AboutTexts texts;
    texts.caption = QStringLiteral("About ") + appTitle;
    texts.version = QStringLiteral("Version %1.%2.%3")
                        .arg(version.major)
                        .arg(version.minor)
                        .arg(version.revision);
    texts.title = appTitle;
    texts.description =
        appTitle +
        QStringLiteral(": filenames, file sizes in bytes, dates last modified, and attributes.");
    texts.disclaimer = QStringLiteral("Product of ") + QLatin1String(kMakerWebAddress) +
                       QStringLiteral(".\r\n") + QLatin1String(kMakerCopyright);
    return texts;
}

bool GetKeyValue(Registry& registry, RegistryRoot root, const QString& keyName,
                 const QString& valueName, QString& value) {
    const std::optional<Registry::Key> key = registry.openKey(root, keyName);
    if (!key) {
        value.clear();
        return false;
    }
    const std::optional<RegistryData> data = registry.queryValue(*key, valueName, 1024);
    if (!data) {
        value.clear();
        // The key is open by this point, so this early return has to close it, unlike the one
        // above.
        registry.closeKey(*key);
        return false;
    }
    QByteArray bytes = data->bytes;
    if (bytes.endsWith('\0')) bytes.chop(1);  // a text's terminating NUL
    if (data->type == kRegistryString) {
        value = QString::fromLocal8Bit(bytes);
    } else if (data->type == kRegistryNumber) {
        value = QStringLiteral("&h");
        for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
            // Without the cast, a byte of 0x80 or more would widen to a negative number where char
            // is signed; 0xFF must give "FF".
            value += QString::number(static_cast<unsigned char>(bytes[i]), 16).toUpper();
        }
    }
    registry.closeKey(*key);
    return true;
}

void StartSysInfo(Registry& registry, ProgramStarter& starter, FileSystem& fileSystem,
                  Dialogs& dialogs) {
    // One try covers both lookups: when the first program fails to start, the folder lookup is
    // skipped and control goes straight to the message.
    try {
        QString path;
        if (GetKeyValue(registry, RegistryRoot::LocalMachine, QLatin1String(kSysInfoPathKey),
                        QLatin1String(kSysInfoPathValue), path)) {
            // The program the registry names is started as it is, without a test that it exists.
            starter.start(path);
            return;
        }
        QString folder;
        if (GetKeyValue(registry, RegistryRoot::LocalMachine, QLatin1String(kSysInfoFolderKey),
                        QLatin1String(kSysInfoFolderValue), folder)) {
            path = folder + QStringLiteral("/MSINFO32.EXE");
            // A missing file is no exception here; control falls through to the message.
            if (fileSystem.fileExists(nativePath(path))) {
                starter.start(path);
                return;
            }
        }
    } catch (const PlatformError&) {
        // A program that will not start is reported like one that is not there.
    }
    // Both successful starts return earlier, so only failures get here.
    dialogs.messageBox(QStringLiteral("System Information Is Unavailable At This Time"),
                       QString::fromLatin1(kAppTitle), MessageIcon::None);
}

}  // namespace lumarist
