#pragma once

namespace lumarist {

// The Format items that carry a check mark (FormatMenu.h lists them).
enum class FormatOption;

// What the Format menu's handlers need of the window beyond MainView: the check marks.
class FormatView {
public:
    virtual ~FormatView() = default;
    virtual void setFormatChecked(FormatOption option, bool checked) = 0;
};

}  // namespace lumarist
