#pragma once

#include <QString>

namespace lumarist {

// The system clipboard. Failures are PlatformErrors.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Empties it of everything, in every format.
    virtual void clear() = 0;
    // Puts the text on it in the plain-text format.
    virtual void setText(const QString& text) = 0;
};

}  // namespace lumarist
