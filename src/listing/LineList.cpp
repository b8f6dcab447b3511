#include "listing/LineList.h"

#include "listing/ListOrder.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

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
    // A long list is sorted in two halves at once, then merged. Lines that compare equal are
    // the same bytes, so the result is the one a single sort gives.
    constexpr std::size_t kSplitFrom = 16384;
    if (lines_.size() < kSplitFrom) {
        std::sort(lines_.begin(), lines_.end(), listLess);
        return;
    }
    const auto middle = lines_.begin() + static_cast<std::ptrdiff_t>(lines_.size() / 2);
    std::thread other;
    try {
        other = std::thread([&] { std::sort(lines_.begin(), middle, listLess); });
    } catch (const std::system_error&) {
        std::sort(lines_.begin(), middle, listLess);  // no thread to be had: one after the other
    }
    std::sort(middle, lines_.end(), listLess);
    if (other.joinable()) other.join();
    std::inplace_merge(lines_.begin(), middle, lines_.end(), listLess);
}

}  // namespace lumarist
