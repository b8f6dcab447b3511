#pragma once

#include <QByteArray>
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
    // The item that failed, native bytes, where the failure names one (empty otherwise). Each
    // caller that knows where it stands puts its own part in front.
    const QByteArray& path() const { return path_; }
    PlatformError& within(const QByteArray& folder) {
        path_ = path_.isEmpty() ? folder : folder + '/' + path_;
        return *this;
    }

private:
    int number_;
    QString description_;
    QByteArray path_;
};

// "Error", the number (a leading blank when it is not negative), ": " and the description.
QString errorText(const PlatformError& error);

}  // namespace lumarist
