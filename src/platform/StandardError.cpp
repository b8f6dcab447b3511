#include "platform/StandardError.h"

#include "platform/AppTitle.h"

#include <QList>

#include <unistd.h>

#include <cerrno>

namespace lumarist {

namespace {

constexpr char kPrefix[] = "lumarist: ";

ToolkitMessages toolkitMessages = ToolkitMessages::All;

// One write for one line, so that lines of two processes sharing the stream never interleave
// within a line. A failure is dropped: there is nobody left to tell.
void writeLine(const QByteArray& line) {
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= n;
    }
}

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (toolkitMessages == ToolkitMessages::OnlySevere && type != QtCriticalMsg &&
        type != QtFatalMsg)
        return;
    sayOnStandardError(qFormatLogMessage(type, context, text));
}

}  // namespace

void sayOnStandardError(const QByteArray& text) {
    QByteArray out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        out += kPrefix + line + '\n';
    }
    // A text that ended its last line itself gives no empty line after it.
    if (text.endsWith('\n')) out.chop(qsizetype(sizeof kPrefix));
    writeLine(out);
}

void sayOnStandardError(const QString& text) {
    sayOnStandardError(text.toLocal8Bit());
}

QString messageLine(const QString& text, const QString& title) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (title.isEmpty() || title == QLatin1String(kAppTitle)) return line;
    return title + QStringLiteral(": ") + line;
}

void voiceToolkitMessages(ToolkitMessages which) {
    toolkitMessages = which;
    qInstallMessageHandler(toolkitMessage);
}

}  // namespace lumarist
