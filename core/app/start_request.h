#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The command line acted on before anything else starts.
struct StartRequest {
    std::optional<int> exit_code;  // set when the program should end at once with this status
    std::string start_folder;      // the folder to open at start (UTF-8); empty for the picker
};

// Prints the help, the version or the usage error as asked, and says on standard error why a
// named folder cannot be opened; such a folder is still handed on, so that the page shows
// that it was not found.
StartRequest read_start_request(int argc, char** argv, std::string_view program, std::string_view summary);

}  // namespace orvane
