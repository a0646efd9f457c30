#pragma once
// The system's error codes MacGetLastError gives when the host, not the
// driver, failed a call, and the words a person reads for each.

#include <cstdint>
#include <string_view>

namespace platform::ioc {

inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_NOT_FOUND = 1168;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;

// Empty for a code that is none of the above (a driver's status).
inline std::string_view error_words(std::uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "no driver host is running";
    case ERROR_ACCESS_DENIED: return "the driver host runs as another user";
    case ERROR_INVALID_HANDLE: return "the adapter is not open";
    case ERROR_GEN_FAILURE: return "the driver host broke the exchange";
    case ERROR_INVALID_PARAMETER: return "a bad argument";
    case ERROR_NOT_FOUND: return "no such adapter on the driver host";
    case ERROR_TIMEOUT: return "the driver host did not answer in time";
    default: return {};
  }
}

}  // namespace platform::ioc
