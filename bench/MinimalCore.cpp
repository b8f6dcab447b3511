// The least a Qt command-line tool does at start: the core application and the system's locale.
// bench/startup_cpu.py sets a batch run of an empty folder beside it.
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QLocale locale = QLocale::system();
    std::printf("%s\n", qPrintable(locale.name()));
    return 0;
}
