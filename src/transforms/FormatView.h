#pragma once

#include <cstddef>

namespace lumarist {

// The Format items that carry a check mark, one for each option flag.
enum class FormatOption {
    NamesOnly,
    TruncateNames,
    BreakHeading,
    FoldersAtTop,
    IsoDates,
    Totals,
    Count  // no option: how many there are, which a table of the items is sized by
};

inline constexpr std::size_t kFormatOptionCount = static_cast<std::size_t>(FormatOption::Count);

// What the Format menu's handlers need of the window beyond MainView: the check marks.
class FormatView {
public:
    virtual ~FormatView() = default;
    virtual void setFormatChecked(FormatOption option, bool checked) = 0;
};

}  // namespace lumarist
