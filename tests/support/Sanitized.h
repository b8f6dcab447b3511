#pragma once

// LUMARIST_SANITIZED is defined when the tests and the program are built with AddressSanitizer:
// an unoptimised build whose checks change what can be measured or hardened.
#if defined(__SANITIZE_ADDRESS__)
#define LUMARIST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIST_SANITIZED 1
#endif
#endif
