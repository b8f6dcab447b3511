#pragma once

#include "transforms/FormatView.h"

#include <map>

namespace lumarist::test {

// The Format items' check marks, as the handlers last set them.
class FakeFormatView : public FormatView {
public:
    void setFormatChecked(FormatOption option, bool checked) override { marks[option] = checked; }
    bool isChecked(FormatOption option) const {
        const auto it = marks.find(option);
        return it != marks.end() && it->second;
    }
    std::map<FormatOption, bool> marks;
};

}  // namespace lumarist::test
