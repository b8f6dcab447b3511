#pragma once

#include "platform/Clipboard.h"

namespace lumarist {

// The application's clipboard through Qt. Qt reports no failure of its own, so the text is read
// back: a clipboard that does not hold it afterwards (no clipboard on this platform, another
// program that took it back at once) is a failure.
class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text) override;
};

}  // namespace lumarist
