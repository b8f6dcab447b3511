#pragma once

#include "platform/AppTitle.h"

namespace lumarist {

// The program's maker as its windows show it. The help file names the same web address in a
// paragraph of its own; the help window looks for it there.
inline constexpr char kMakerWebAddress[] = "https://lumarist.example.org/";
inline constexpr char kMakerCopyright[] = "Copyright (C) 2026 The Lumarist developers";

}  // namespace lumarist
