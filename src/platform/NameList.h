#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <iterator>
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
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = QByteArrayView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QByteArrayView;

        const_iterator() = default;
        const_iterator(const NameList* list, std::size_t index) : list_(list), index_(index) {}
        QByteArrayView operator*() const { return (*list_)[index_]; }
        QByteArrayView operator[](difference_type n) const { return (*list_)[index_ + n]; }
        const_iterator& operator++() { return ++index_, *this; }
        const_iterator operator++(int) { return {list_, index_++}; }
        const_iterator& operator--() { return --index_, *this; }
        const_iterator operator--(int) { return {list_, index_--}; }
        const_iterator& operator+=(difference_type n) { return index_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return index_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }

    private:
        const NameList* list_ = nullptr;
        std::size_t index_ = 0;
    };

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
