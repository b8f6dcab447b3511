#pragma once

#include "platform/IndexIterator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace lumarist {

// A folder's names, packed: the bytes of every name one after another in one buffer, and where
// each name ends as 32 bits. A name costs its length and four bytes, where a list of separate
// byte arrays costs some seventy for a short name; a folder of a million files has a million.
//
// The ends count from the start of the buffer modulo 2^32; the places where they wrap are kept
// aside, so names of any total length are held whole.
class NameList {
public:
    using const_iterator = IndexIterator<NameList>;

    NameList() = default;
    NameList(std::initializer_list<QByteArrayView> names);

    void push_back(QByteArrayView name);
    void clear();
    // Gives back what the buffers hold beyond their contents, once the list is complete.
    void shrink_to_fit();

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    QByteArrayView operator[](std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : offset(index - 1);
        return {bytes_.data() + start, static_cast<qsizetype>(offset(index) - start)};
    }
    // Asks the processor for what name `index` needs ahead of its use, in two steps some names
    // apart: where it ends, then (with that at hand) its bytes. For a walk in another order than
    // the list's.
    void prefetchEnd(std::size_t index) const {
        if (index < ends_.size()) __builtin_prefetch(&ends_[index]);
    }
    void prefetchBytes(std::size_t index) const {
        if (index < ends_.size())
            __builtin_prefetch(bytes_.data() + (index == 0 ? 0 : ends_[index - 1]));
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Every name as a byte array of its own, in the list's order.
    std::vector<QByteArray> toByteArrays() const;

    friend bool operator==(const NameList& a, const NameList& b);

private:
    // Where name `index` ends in the buffer.
    std::size_t offset(std::size_t index) const {
        std::size_t high = 0;
        if (!wraps_.empty()) {  // the rare list of more than 4 GiB of names
            for (const std::size_t wrap : wraps_) high += index >= wrap ? 1 : 0;
        }
        return (high << 32) | ends_[index];
    }

    std::vector<char> bytes_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::size_t> wraps_;  // the first index of every wrap of the ends
};

}  // namespace lumarist
