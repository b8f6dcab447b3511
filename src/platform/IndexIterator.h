/*
 * Lets range-for and the standard algorithms walk a list that can only be read by index, such as
 * NameList, whose begin() and end() build these iterators. An iterator is a pointer to the list
 * and a position: moving changes the position alone, and the list is touched only when an item is
 * read. The list must therefore outlive its iterators and stay at the same address.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <utility>

namespace lumarist {

// A random-access iterator over a list that hands out its items by index, as views made on the
// spot: `(*list)[index]`.
template <typename List>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = decltype(std::declval<const List&>()[0]);
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t index) : list_(list), index_(index) {}
    value_type operator*() const { return (*list_)[index_]; }
    // A negative n works although the index is unsigned: the sum wraps back, so index 5 with n =
    // -2 reads item 3.
    value_type operator[](difference_type n) const { return (*list_)[index_ + n]; }
    IndexIterator& operator++() { return ++index_, *this; }
    IndexIterator operator++(int) { return {list_, index_++}; }
    IndexIterator& operator--() { return --index_, *this; }
    IndexIterator operator--(int) { return {list_, index_--}; }
    IndexIterator& operator+=(difference_type n) { return index_ += n, *this; }
    IndexIterator& operator-=(difference_type n) { return index_ -= n, *this; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        // Cast before subtracting, so that positions 2 and 5 give -3 and not a huge unsigned
        // number.
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    // Compares positions alone, so both sides must come from the same list.
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) {
        return a.index_ == b.index_;
    }
    friend std::strong_ordering operator<=>(const IndexIterator& a, const IndexIterator& b) {
        return a.index_ <=> b.index_;
    }

private:
    const List* list_ = nullptr;
    std::size_t index_ = 0;
};

}  // namespace lumarist
