// Loading the window part: only from an absolute path, never from a file or folder anyone may
// write, and a file that is not the part fails with the loader's reason instead of a crash.
#include "app/GuiPart.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QFile>

#include <sys/stat.h>

namespace lumarist {
namespace {

using test::TempDir;

bool mapped(const QByteArray& path) {
    return test::readAll("/proc/self/maps").contains(path);
}

TEST(GuiPartLoading, RefusedPlacesAndFiles) {
    TempDir root;
    const QByteArray part = LUMARIST_GUI_PART;
    const QByteArray open = root.mkdir("open");
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    const QByteArray inOpenFolder = open + "/lumarist-gui.so";
    ASSERT_TRUE(QFile::copy(QFile::decodeName(part), QFile::decodeName(inOpenFolder)));
    const QByteArray openFile = root / "writable.so";
    ASSERT_TRUE(QFile::copy(QFile::decodeName(part), QFile::decodeName(openFile)));
    ASSERT_EQ(::chmod(openFile.constData(), 0757), 0);
    const QByteArray text = root.write("text.so", QByteArray(200, '#'));  // no ELF header
    struct Case {
        QByteArray path;
        QByteArray why;  // the start of the reason
    };
    const Case cases[] = {
        {"lumarist-gui.so", "not an absolute path"},
        {root / "missing.so", "No such file or directory"},
        {inOpenFolder, "'" + open + "' is writable by anyone"},
        {openFile, "'" + openFile + "' is writable by anyone"},
        {text, "invalid ELF header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        QByteArray why;
        EXPECT_EQ(loadGuiPart(c.path, why), nullptr);
        EXPECT_TRUE(why.startsWith(c.why)) << why.constData();
        EXPECT_FALSE(why.startsWith(c.path)) << why.constData();  // said once, by the caller
        EXPECT_FALSE(mapped(c.path));
    }
}

}  // namespace
}  // namespace lumarist
