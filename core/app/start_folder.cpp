/*
 * Hands out the start folder once, under a lock so that two simultaneous callers cannot both
 * receive it.
 */
#include "app/start_folder.h"

namespace orvane {

std::optional<std::string> StartFolder::take() {
    std::lock_guard lock(mutex_);
    if (taken_ || folder_.empty()) return std::nullopt;
    taken_ = true;
    return folder_;
}

}  // namespace orvane
