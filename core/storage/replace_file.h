#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Replaces the file at `path` with exactly `bytes`, so that a crash or a full disk never
// leaves it truncated: the bytes go to a fresh temporary file beside it (".NAME.tmp-RANDOM",
// a name without a ".json" extension), are flushed, the temporary file is renamed over `path`
// and the folder is flushed so that the rename lasts. When `path` is a symbolic link, its target
// is replaced that way and the link stays. Any failure removes the temporary file and returns
// the system error text; a failure to flush the folder comes after the replacement is made.
std::optional<std::string> replace_file_contents(const std::string& path, std::string_view bytes);

}  // namespace orvane
