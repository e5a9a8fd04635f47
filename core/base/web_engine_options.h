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
// And no growing of the allocations between collections when they come often. The engine lets
// up to eight times its usual amount (32 MB) build up between collections while the page
// allocates fast, as under a flood of output: that garbage, 250 MB and more, was still held when
// the flood ended. Twice the usual amount kept the flood's garbage to about 60 MB, at the same
// share of a core for sixteen busy terminals.
inline constexpr std::array<WebEngineOption, 2> kWebEngineOptions = {{
    {"JSC_useGenerationalGC", "false"},
    {"JSC_maxEdenSizeForRateLimitingMultiplier", "2"},
}};

}  // namespace orvane
