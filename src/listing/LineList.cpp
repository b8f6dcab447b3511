#include "listing/LineList.h"

#include "listing/ListOrder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lumarist {

void LineList::push_back(QByteArrayView line, std::uint32_t tag) {
    const qsizetype size = line.size();
    if (size > kMaxLine) throw std::length_error("line too long for the list");
    const qsizetype tagSize = tagged_ ? qsizetype(sizeof tag) : 0;
    // A line starts within its block's first kBlockSize bytes, where its place can say.
    const bool fits = !blocks_.empty() && usedInBlock_ + tagSize + size <= blockCapacity_ &&
                      usedInBlock_ + tagSize < kBlockSize;
    if (!fits) {
        if (blocks_.size() == kMaxBlocks) throw std::length_error("too many lines for the list");
        // A line longer than a block has a block of its own, where it starts behind its tag.
        blockCapacity_ = std::max(kBlockSize, tagSize + size);
        // Not cleared first: every byte is written before it is read.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockCapacity_));
        usedInBlock_ = 0;
    }
    if (tagged_) std::memcpy(blocks_.back().get() + usedInBlock_, &tag, sizeof tag);
    const qsizetype offset = usedInBlock_ + tagSize;
    usedInBlock_ = offset + size;
    if (size > 0) std::memcpy(blocks_.back().get() + offset, line.data(), size);
    const std::uint64_t block = blocks_.size() - 1;
    lines_.push_back({listKey(line), (block << (kLengthBits + kOffsetBits)) |
                                         (std::uint64_t(offset) << kLengthBits) |
                                         std::uint64_t(size)});
}

void LineList::clear() {
    std::vector<Line>().swap(lines_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    usedInBlock_ = blockCapacity_ = 0;
    tagged_ = false;
}

std::uint32_t LineList::tag(std::size_t index) const {
    std::uint32_t tag;
    std::memcpy(&tag, bytesAt(lines_[index].place).data() - sizeof tag, sizeof tag);
    return tag;
}

std::vector<std::uint32_t> LineList::tags() const {
    std::vector<std::uint32_t> tags;
    tags.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) tags.push_back(tag(i));
    return tags;
}

void LineList::sort() {
    // The lines are scattered over the blocks: comparing two costs two misses of the cache. The
    // keys decide most comparisons without them.
    std::sort(lines_.begin(), lines_.end(), [this](const Line& a, const Line& b) {
        return a.key != b.key ? a.key < b.key : listLess(bytesAt(a.place), bytesAt(b.place));
    });
}

}  // namespace lumarist
