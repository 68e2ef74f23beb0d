#pragma once

#include <cstdint>
#include <span>

// The CSS colour names lumenstra-cli takes. The table is written at build time
// from Qt Gui's names (tools/colournames), so the CLI links no Gui library.
namespace cli {

struct ColourName {
    const char* name;   // lower case
    std::uint32_t rgb;  // 0xRRGGBB
};

// Every name, sorted.
std::span<const ColourName> colourNames();

}  // namespace cli
