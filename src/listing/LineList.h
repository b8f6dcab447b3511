#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

namespace lumarist {

// List1: the scan's collected lines, kept as compact text. The bytes of all lines share large
// blocks and each line costs one small record besides its text, so a folder of a million
// entries does not become a million separate allocations.
class LineList {
public:
    void push_back(QByteArrayView line);
    void clear();
    // Room for this many lines' records, so that the list does not move them as it grows.
    void reserve(std::size_t lines) { lines_.reserve(lines); }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    QByteArrayView operator[](std::size_t index) const { return lines_[index]; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    // Puts the lines in the listing's order (listLess), once.
    void sort();

private:
    static constexpr qsizetype kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype usedInBlock_ = 0;
    qsizetype blockCapacity_ = 0;
    std::vector<QByteArrayView> lines_;
};

}  // namespace lumarist
