// Feeds arbitrary bytes to the rich-text reader and lays the result out, as the help window
// would. Inputs that do not begin like rich text are also tried behind a rich-text header, so the
// fuzzer reaches the reader's grammar without having to find "{\rtf" first.
#include "platform/qt/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void readAndLayOut(const QByteArray& bytes) {
    QTextDocument document;
    lumarist::loadRichText(document, bytes);
    document.setTextWidth(600);
    (void)document.documentLayout()->documentSize();
    (void)document.toPlainText();
}

}  // namespace

// Qt's font matching keeps fontconfig's answers for good and fontconfig reports them as leaked
// when a new font name first comes along; they are not the reader's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAndLayOut(bytes);
    if (!lumarist::isRichText(bytes)) readAndLayOut("{\\rtf1\\ansi " + bytes);
    return 0;
}
