#pragma once

namespace lumarist {

// The Format items that carry a check mark, one for each option flag.
enum class FormatOption {
    NamesOnly,
    TruncateNames,
    BreakHeading,
    FoldersAtTop,
    IsoDates,
    Totals
};

// What the Format menu's handlers need of the window beyond MainView: the check marks.
class FormatView {
public:
    virtual ~FormatView() = default;
    virtual void setFormatChecked(FormatOption option, bool checked) = 0;
};

}  // namespace lumarist
