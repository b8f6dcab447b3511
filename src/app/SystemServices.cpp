/*
 * Owns the platform services and lends them out by reference, so this object must outlive every
 * Services value taken from it.
 */
#include "app/SystemServices.h"

#include "platform/qt/QtDialogs.h"

#include <ctime>

namespace lumarist {

SystemServices::SystemServices(std::unique_ptr<Dialogs> dialogs)
    : dialogs_(std::move(dialogs)), printerDialog_(printer_, nullptr) {
    if (!dialogs_) {
        auto boxes = std::make_unique<QtDialogs>(nullptr);
        // Kept beside the owner because setWindow needs the concrete type; it stays null for
        // dialogs passed in, which setWindow then leaves alone.
        boxes_ = boxes.get();
        dialogs_ = std::move(boxes);
    }
}

SystemServices::~SystemServices() = default;

void SystemServices::setWindow(QWidget* window) {
    if (boxes_ != nullptr) boxes_->setParent(window);
    printerDialog_.setParent(window);
}

Services SystemServices::services() {
    const auto now = [] { return static_cast<qint64>(std::time(nullptr)); };
    return {fileSystem_, *dialogs_, printer_, printerDialog_, clipboard_, registry_, starter_, now};
}

}  // namespace lumarist
