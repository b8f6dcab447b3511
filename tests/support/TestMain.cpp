#include <gtest/gtest.h>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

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

namespace {

// The status of a run whose every case skipped, which CTest reports as skipped (the tests'
// SKIP_RETURN_CODE) rather than passed.
constexpr int kAllSkipped = 77;

// The reason the first skipped case gave.
std::string firstSkipReason(const ::testing::UnitTest& unit) {
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestResult& result = *suite.GetTestInfo(t)->result();
            for (int p = 0; p < result.total_part_count(); ++p)
                if (result.GetTestPartResult(p).skipped())
                    return result.GetTestPartResult(p).message();
        }
    }
    return {};
}

}  // namespace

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
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count()) {
        std::printf("All %d tests skipped: %s\n", unit.test_to_run_count(),
                    firstSkipReason(unit).c_str());
        return kAllSkipped;
    }
    return result;
}
