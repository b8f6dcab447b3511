/*
 * Builds the exception from an error number and its text, and formats both for display; what()
 * carries the text as UTF-8, without number or path.
 */
#include "platform/PlatformError.h"

#include <cstring>

namespace lumarist {

PlatformError::PlatformError(int number, QString description)
    : std::runtime_error(description.toStdString()),
      number_(number),
      description_(std::move(description)) {}

PlatformError PlatformError::fromErrno(int errnoValue) {
    return PlatformError(errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)));
}

QString errorText(const PlatformError& error) {
    // A minus sign takes the blank's place: 2 gives "Error 2: ", -5 gives "Error-5: ".
    const QString number = error.number() < 0 ? QString::number(error.number())
                                              : QLatin1Char(' ') + QString::number(error.number());
    return QStringLiteral("Error") + number + QStringLiteral(": ") + error.description();
}

}  // namespace lumarist
