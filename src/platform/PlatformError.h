#pragma once

#include <QString>
#include <stdexcept>

namespace lumarist {

// A failure reported by the operating system: its own error number and its own description.
// Every failure the program shows to the user travels as one of these.
class PlatformError : public std::runtime_error {
public:
    PlatformError(int number, QString description);

    // The failure that errno names right now, described by strerror.
    static PlatformError fromErrno(int errnoValue);

    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// "Error", the number (a leading blank when it is not negative), ": " and the description.
QString errorText(const PlatformError& error);

}  // namespace lumarist
