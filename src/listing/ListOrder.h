#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lumarist {

// The order of the listing's lines: whole lines compared after Unicode case folding, ties broken
// by exact code-point order. It does not depend on the machine's locale, so the same folder
// always gives the same listing, byte for byte.
bool listLess(QByteArrayView a, QByteArrayView b);

}  // namespace lumarist
