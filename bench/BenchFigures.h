#pragma once

// What every benchmark needs to set its figure next to its floor: the least
// time a number of command records takes on the wire, the resident memory,
// and one line per figure that scripts/bench gathers into its table.
#include "platform/Timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

// The pause the link keeps after each command it waits for.
constexpr std::chrono::milliseconds kCommandPause{1};

// The least `records` command transactions take: the reply latency runs while
// the pause after the write runs, and the command pause follows. Records sent
// without a command pause (information reads) take 1 ms less each, so for
// sequences with them this is a little above the true floor.
inline double protocolMinimumMs(std::size_t records, std::chrono::microseconds latency) {
    const auto perRecord = std::max(latency, platform::timing().hidWritePause) +
                           std::chrono::duration_cast<std::chrono::microseconds>(kCommandPause);
    return static_cast<double>(records) * std::chrono::duration<double, std::milli>(perRecord).count();
}

// VmRSS of this process in KiB, or 0 when /proc cannot tell.
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// One row of scripts/bench's table. `goal` is "+N" (at most N above the
// floor), "xR" (at most R times the floor) or "<=N" (at most N, whatever the floor).
inline void printFigure(const char* name, double value, double floor, const char* unit, const char* goal) {
    std::printf("figure\t%s\t%.3f\t%.3f\t%s\t%s\n", name, value, floor, unit, goal);
}

}  // namespace bench
