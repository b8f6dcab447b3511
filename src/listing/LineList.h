#pragma once

#include "platform/IndexIterator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumarist {

// List1: the scan's collected lines, kept as compact text. The bytes of all lines share large
// blocks and each line costs one record of 16 bytes besides its text: where its bytes are, and
// its sort key (listKey), so that sorting rarely reads the text. A folder of a million entries
// does not become a million separate allocations.
class LineList {
public:
    using const_iterator = IndexIterator<LineList>;

    // A line is at most kMaxLine bytes (an entry line is a few hundred); a longer one is refused
    // with std::length_error.
    static constexpr qsizetype kMaxLine = (qsizetype(1) << 24) - 1;

    // Adds a line; `tag` is kept with it when the list keeps tags, and is ignored otherwise.
    void push_back(QByteArrayView line, std::uint32_t tag = 0);
    // Empties the list; it keeps no tags until told again.
    void clear();
    // Whether each line keeps a tag of the caller's (the entry it is of), which follows the line
    // through the sort. The tag is kept in the blocks, in front of the line's bytes, so that a
    // list without tags pays nothing for them. Set while the list is empty.
    void keepTags(bool keep) { tagged_ = keep && lines_.empty(); }
    bool keepsTags() const { return tagged_; }
    // Room for this many lines' records, so that the list does not move them as it grows.
    void reserve(std::size_t lines) { lines_.reserve(lines); }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    QByteArrayView operator[](std::size_t index) const { return bytesAt(lines_[index].place); }
    // The tag of line `index`, and every line's in the lines' order, in a list that keeps tags.
    std::uint32_t tag(std::size_t index) const;
    std::vector<std::uint32_t> tags() const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Puts the lines in the listing's order (listLess), once.
    void sort();

private:
    // A line's place: its block, where it starts in the block and its length, in one word.
    static constexpr int kLengthBits = 24;
    static constexpr int kOffsetBits = 20;
    static constexpr qsizetype kBlockSize = qsizetype(1) << kOffsetBits;
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (64 - kLengthBits - kOffsetBits);

    struct Line {
        std::uint64_t key;
        std::uint64_t place;
    };

    QByteArrayView bytesAt(std::uint64_t place) const {
        const auto length = static_cast<qsizetype>(place & ((1u << kLengthBits) - 1));
        const auto offset = static_cast<qsizetype>((place >> kLengthBits) & (kBlockSize - 1));
        return {blocks_[place >> (kLengthBits + kOffsetBits)].get() + offset, length};
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype usedInBlock_ = 0;
    qsizetype blockCapacity_ = 0;
    std::vector<Line> lines_;
    bool tagged_ = false;
};

}  // namespace lumarist
