/*
 * Checks the logic behind the About box without opening a window: the texts it shows, how one
 * registry value is read, and how the system information program is found and started. Fakes stand
 * in for the registry, the starter, the files and the dialogs, so a test plants values first and
 * afterwards looks at what was started or said. The fake registry also counts its open keys; the
 * tests expect that count to be back at zero after a call, whether it succeeded or failed.
 */
#include "help/AboutBox.h"

#include <gtest/gtest.h>

#include "help/HelpFakes.h"
#include "support/FakeFileSystem.h"

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::FakeRegistry;
using test::FakeStarter;
using test::Message;
using test::RecordingDialogs;

TEST(frmAboutLoad, TextsOfTheBox) {
    const AboutTexts texts = frmAboutLoad(QStringLiteral("Lumarist"), applicationVersion());
    EXPECT_EQ(texts.caption, "About Lumarist");
    EXPECT_EQ(texts.version, "Version 2.2.1");
    EXPECT_EQ(texts.title, "Lumarist");
    EXPECT_EQ(texts.disclaimer,
              "Product of https://lumarist.example.org/.\r\n"
              "Copyright (C) 2026 The Lumarist developers");
    // Plain whole numbers, whatever the version text looked like.
    EXPECT_EQ(frmAboutLoad("X", parseVersion("02.010.0")).version, "Version 2.10.0");
    // A part that is missing counts as 0, so "3" becomes 3.0.0. In the case above, "02.010.0"
    // loses its leading zeros and the 10 stays whole.
    EXPECT_EQ(frmAboutLoad("X", parseVersion("3")).version, "Version 3.0.0");
}

const QString kPathKey = QLatin1String(kSysInfoPathKey);
const QString kFolderKey = QLatin1String(kSysInfoFolderKey);

TEST(GetKeyValue, StringAndNumberRules) {
    struct Case {
        const char* name;
        quint32 type;
        QByteArray bytes;
        QString value;
    };
    // A length is given where a NUL matters, because QByteArray stops at the first NUL of a plain
    // literal. The path has 17 characters, so 18 keeps its closing NUL. For B1 0A 00 00 the last
    // zero byte is dropped as a text's NUL would be, which leaves B1 0A 00; read backwards in
    // hexadecimal these give 0, A and B1, hence &h0AB1.
    const Case cases[] = {
        {"text with its NUL", kRegistryString, QByteArray("C:\\Tools\\info.exe\0", 18),
         "C:\\Tools\\info.exe"},
        {"text without it", kRegistryString, "C:\\Tools\\info.exe", "C:\\Tools\\info.exe"},
        {"only one NUL goes", kRegistryString, QByteArray("ab\0\0", 4), QString("ab") + QChar(0)},
        {"text in the code page", kRegistryString, "caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"empty text", kRegistryString, QByteArray("\0", 1), ""},
        {"32-bit number", kRegistryNumber, QByteArray("\x78\x56\x34\x12", 4), "&h12345678"},
        // Byte by byte, last first, each without leading zeros; a high zero byte is a "NUL".
        {"32-bit number, small bytes", kRegistryNumber, QByteArray("\xB1\x0A\x00\x00", 4),
         "&h0AB1"},
        {"other type", 3, "\x01\x02", "as passed"},
        {"the buffer holds 1024 bytes", kRegistryString, QByteArray(1024, 'x'), QString(1024, 'x')},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        registry.set(kPathKey, "PATH", c.type, c.bytes);
        // Starting from a known text shows which types are converted: type 3 leaves it as it was,
        // and the call still answers true.
        QString value = QStringLiteral("as passed");
        EXPECT_TRUE(GetKeyValue(registry, RegistryRoot::LocalMachine, kPathKey, "PATH", value))
            << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(registry.lastCapacity, 1024) << c.name;
        EXPECT_EQ(registry.openKeys(), 0) << c.name;
    }
}

TEST(GetKeyValue, MissingKeyOrValueEmptiesTheValue) {
    FakeRegistry registry;
    // This key exists without a PATH value, so the third case opens it and fails at the query.
    // That way out has to close the key as well.
    registry.addKey(kPathKey);
    registry.set(kFolderKey, "MSINFO", kRegistryString, QByteArray(1025, 'x'));
    struct Case {
        RegistryRoot root;
        QString key, name;
    };
    const Case cases[] = {
        {RegistryRoot::LocalMachine, "SOFTWARE\\Nobody", "PATH"},
        {RegistryRoot::CurrentUser, kPathKey, "PATH"},
        {RegistryRoot::LocalMachine, kPathKey, "PATH"},
        {RegistryRoot::LocalMachine, kFolderKey, "MSINFO"},  // longer than the buffer
    };
    for (const Case& c : cases) {
        QString value = QStringLiteral("as passed");
        EXPECT_FALSE(GetKeyValue(registry, c.root, c.key, c.name, value)) << c.key.toStdString();
        // A failed read must clear what the caller passed in, or old content could be taken for
        // the registry's value.
        EXPECT_EQ(value, "");
        EXPECT_EQ(registry.openKeys(), 0);
    }
}

TEST(StartSysInfo, StartsWhatTheRegistryNamesOrSaysItCannot) {
    const Message unavailable{"System Information Is Unavailable At This Time", "Lumarist",
                              MessageIcon::None};
    struct Case {
        const char* name;
        QByteArray path;    // the program's path value, when there is one
        QByteArray folder;  // the folder value, when there is one
        bool folderHasProgram;
        bool startFails;
        QStringList started;
        bool unavailableShown;
    };
    // The path value is tried first and started without a look at the disk. Without it,
    // MSINFO32.EXE in the folder is started, but not unless the file is there.
    const Case cases[] = {
        {"path value: started as it is, untested",
         "/opt/sys info/run\0",
         "",
         false,
         false,
         {"/opt/sys info/run"},
         false},
        {"path value wins over the folder", "/opt/a", "/opt/b", true, false, {"/opt/a"}, false},
        {"path value that will not start", "/opt/a", "", false, true, {"/opt/a"}, true},
        {"folder with the program",
         "",
         "/opt/tools",
         true,
         false,
         {"/opt/tools/MSINFO32.EXE"},
         false},
        {"folder without it", "", "/opt/tools", false, false, {}, true},
        {"folder program that will not start",
         "",
         "/opt/tools",
         true,
         true,
         {"/opt/tools/MSINFO32.EXE"},
         true},
        {"neither value", "", "", false, false, {}, true},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        // An empty entry in the table leaves the value out of the registry instead of storing an
        // empty text.
        if (!c.path.isEmpty()) registry.set(kPathKey, "PATH", kRegistryString, c.path);
        if (!c.folder.isEmpty()) registry.set(kFolderKey, "MSINFO", kRegistryString, c.folder);
        FakeFileSystem files;
        if (c.folderHasProgram) files.store(c.folder + "/MSINFO32.EXE", "program");
        FakeStarter starter;
        if (c.startFails) {
            // Both candidate paths are set to fail, so the case need not say which one it reaches.
            starter.failing = {QString::fromUtf8(c.path),
                               QString::fromUtf8(c.folder + "/MSINFO32.EXE")};
        }
        RecordingDialogs dialogs;
        StartSysInfo(registry, starter, files, dialogs);
        // The fake notes a path before it throws, so a failed start appears here as well as in the
        // message.
        EXPECT_EQ(starter.started, c.started) << c.name;
        EXPECT_EQ(dialogs.messages,
                  c.unavailableShown ? std::vector<Message>{unavailable} : std::vector<Message>{})
            << c.name;
        EXPECT_EQ(registry.openKeys(), 0) << c.name;
    }
}

}  // namespace
}  // namespace lumarist
