#pragma once
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// The folder named on the command line, handed to the page once. A page loaded afresh after
// its web process was lost starts at the picker instead of reopening a project that may be
// what brought it down.
class StartFolder {
public:
    explicit StartFolder(std::string folder = {}) : folder_(std::move(folder)) {}

    // The folder the first time; nothing afterwards, or when none was named.
    std::optional<std::string> take();

private:
    std::mutex mutex_;
    std::string folder_;
    bool taken_ = false;
};

}  // namespace orvane
