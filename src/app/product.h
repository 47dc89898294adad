// Product identity, fixed at build time: banner, log lines and the tear lines
// of the notices the tool writes.
#pragma once

#include <string_view>

namespace torv {

inline constexpr std::string_view kProductName = "Torvane";
inline constexpr std::string_view kShortName = "TORV";
inline constexpr std::string_view kVersion = "0.7";
inline constexpr std::string_view kLongVersion = "0.7.666";
inline constexpr std::string_view kPlatformSuffix = "/LNX";
inline constexpr std::string_view kCredit = "(c) 2026 the Torvane developers";

}  // namespace torv
