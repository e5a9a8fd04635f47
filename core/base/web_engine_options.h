#pragma once
// Options for the JavaScript engine of the page's web process, which reads each JSC_<option>
// variable of its environment when it starts. The window shell puts them in the application's
// environment, where the web process inherits them; they are the page's business only, and
// no shell started from the application gets them.
#include <array>
#include <string_view>

namespace orvane {

struct WebEngineOption {
    std::string_view name;
    std::string_view value;
};

// Every collection a full one. An emulator lives long enough to be an old object, so with the
// generational collector a closed terminal's scrollback (megabytes each) waited for a full
// collection, which came only as the page allocated again: after windows closed and the page
// went quiet, hundreds of megabytes stayed. Marking the whole heap each time costs the web
// process a few points of a core with sixteen busy terminals (about 37 % of one against 29 %).
//
// And less garbage between collections. On a machine with 16 GB or more the engine lets the
// page allocate three times what the last collection kept (at least 32 MB) before the next, and
// twice that while collections come often, as under a flood of output, where the emulator
// allocates some fifty bytes per byte it parses: the web process carried 60 to 100 MB of garbage
// through a flood. Allocating what was kept, or 32 MB where that is more, and half as much again
// while collections come often, takes about 20 MB off that at the same output rate, with the page
// keeping 90 % of its thread rather than 70 % while a collection marks beside it. Allowing no
// more under a flood took 40 MB off, and cost a flood about 8 % of its output rate.
inline constexpr std::array<WebEngineOption, 4> kWebEngineOptions = {{
    {"JSC_useGenerationalGC", "false"},
    {"JSC_maxEdenSizeForRateLimitingMultiplier", "1.5"},
    {"JSC_heapGrowthMaxIncrease", "1"},
    {"JSC_maximumMutatorUtilization", "0.9"},
}};

}  // namespace orvane
