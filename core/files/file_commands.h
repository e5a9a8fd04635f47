#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.h"

namespace orvane {

Reply list_dir(const std::string& path);
Reply read_file_text(const std::string& path, std::optional<uint64_t> max_bytes);
Reply read_file_base64(const std::string& path, std::optional<uint64_t> max_bytes);
Reply default_root();

}  // namespace orvane
