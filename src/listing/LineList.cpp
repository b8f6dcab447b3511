#include "listing/LineList.h"

#include "listing/ListOrder.h"

#include <algorithm>
#include <cstring>

namespace lumarist {

void LineList::push_back(QByteArrayView line) {
    const qsizetype size = line.size();
    if (usedInBlock_ + size > blockCapacity_) {
        blockCapacity_ = std::max(kBlockSize, size);
        // Not cleared first: every byte is written before it is read.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockCapacity_));
        usedInBlock_ = 0;
    }
    char* place = blocks_.back().get() + usedInBlock_;
    usedInBlock_ += size;
    if (size > 0) std::memcpy(place, line.data(), size);
    lines_.emplace_back(place, size);
}

void LineList::clear() {
    std::vector<QByteArrayView>().swap(lines_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    usedInBlock_ = blockCapacity_ = 0;
}

void LineList::sort() {
    std::sort(lines_.begin(), lines_.end(), listLess);
}

}  // namespace lumarist
