#include <gtest/gtest.h>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>
#include <ctime>

// One application object for every test binary: a widget application where the binary tests
// widgets or the GUI adapters, a core one elsewhere, so that the core rooms' tests need no GUI
// library.
#ifdef LUMARIST_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("TZ") == nullptr) setenv("TZ", "UTC", 1);
    tzset();
    // A private runtime folder keeps Qt quiet and keeps each test binary's work folders apart.
    const QByteArray runtime = QDir::tempPath().toUtf8() + "/lumarist-test-runtime-" +
                               QByteArray::number(static_cast<qint64>(getpid()));
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromUtf8(runtime)).removeRecursively();
    return result;
}
