// Whether this build runs under AddressSanitizer. Pools that hand out slots of their own blocks
// give every object a heap block instead there, so that a read past an object or after its
// release is caught, which a reused slot would hide.
#pragma once

namespace kavr {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace kavr
