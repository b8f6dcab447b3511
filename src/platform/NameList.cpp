/*
 * Fills, empties and compares the packed list; reading a name back relies on the ends and wraps
 * that push_back records together.
 */
#include "platform/NameList.h"

#include <algorithm>

namespace lumarist {

NameList::NameList(std::initializer_list<QByteArrayView> names) {
    for (const QByteArrayView name : names) push_back(name);
}

void NameList::push_back(QByteArrayView name) {
    const std::uint32_t before = ends_.empty() ? 0 : ends_.back();
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    const auto end = static_cast<std::uint32_t>(bytes_.size());
    // A name is far shorter than 4 GiB, so an end below the one before has wrapped once.
    if (end < before) wraps_.push_back(ends_.size());
    // Comes after the wrap check, which needs ends_.size() to be this name's own index. After an
    // end of 4294967290, a ten-byte name stores 4, and offset() gives 2^32 + 4.
    ends_.push_back(end);
}

void NameList::clear() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<char>().swap(bytes_);
    std::vector<std::uint32_t>().swap(ends_);
    wraps_.clear();
}

void NameList::shrink_to_fit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
}

std::vector<QByteArray> NameList::toByteArrays() const {
    std::vector<QByteArray> names;
    names.reserve(size());
    for (const QByteArrayView name : *this) names.push_back(name.toByteArray());
    return names;
}

bool operator==(const NameList& a, const NameList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace lumarist
