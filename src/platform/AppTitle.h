#pragma once

namespace lumarist {

// The program's name as its windows, boxes, messages and printed documents show it.
inline constexpr char kAppTitle[] = "Lumarist";

}  // namespace lumarist
