#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

// The build tools' one usage rule: "--help" or "-h" as the only word prints the
// usage on standard output and ends with 0; words that do not fit print it on
// standard error and end with 64. Empty while the tool goes on.
inline std::optional<int> usageAnswer(int argc, char** argv, bool wordsFit, const char* usage) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    if (!help && wordsFit) return std::nullopt;
    std::fputs(usage, help ? stdout : stderr);
    return help ? 0 : 64;
}
