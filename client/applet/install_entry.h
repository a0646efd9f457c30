#pragma once
// Installing and removing the adapter component for a setup program, as the
// library runner calls it (window, instance, command text, show flag): the
// system's network setup library is loaded for the call, asked to install or
// remove the component, then to review the bindings, and freed again.

#include <cstdint>
#include <string>

namespace applet {

inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_APP_WRONG_OS = 1151;
inline constexpr std::uint32_t ERROR_INVALID_DLL = 1154;
inline constexpr std::uint32_t ERROR_DLL_NOT_FOUND = 1157;
inline constexpr std::size_t kSetupTextUnits = 260;  // terminator included

// What the network setup library offers, as looked up by name.
using NetSetupComponentInstallFn = std::uint32_t (*)(void* window, const char16_t* option, const char16_t* inf_file,
                                                    const char16_t* install_path, const char16_t* symbols,
                                                    std::uint32_t flags, std::uint32_t* result);
using NetSetupComponentRemoveFn = std::uint32_t (*)(void* window, const char16_t* option, std::uint32_t flags,
                                                   std::uint32_t* result);
using NetSetupReviewBindingsFn = std::uint32_t (*)(void* window, std::uint32_t flags);

// The library's name: $KORAL_NETCFG, else "libNETCFG.so".
std::string netcfg_library();

// `command`: INF file name, a blank, option name (split at the last blank).
// 0 or a system error code: 1151 on 95/98/ME, 87 for an empty text, a text
// without a blank or a part longer than its buffer, 1157 when the library
// does not load, 1154 when it lacks a function; else what the library said.
std::uint32_t install_and_bind_adapter(void* window, const char* command, const std::string& library);
// `command`: the option name.
std::uint32_t remove_and_unbind_adapter(void* window, const char* command, const std::string& library);

}  // namespace applet
