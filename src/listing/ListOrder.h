#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace lumarist {

// The order of the listing's lines: whole lines compared after Unicode case folding, ties broken
// by exact code-point order. It does not depend on the machine's locale, so the same folder
// always gives the same listing, byte for byte.
bool listLess(QByteArrayView a, QByteArrayView b);

// The first eight bytes of the line's folded text in UTF-8, read as a big-endian number, zeros
// after a shorter text. Lines in listLess's order have keys in the same order (never the other
// way round), so a sort decides most comparisons by the keys alone and reads the lines only where
// two keys are equal.
std::uint64_t listKey(QByteArrayView line);

}  // namespace lumarist
