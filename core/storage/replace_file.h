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
// A successful replacement then removes what earlier ones left in the folder when killed.
std::optional<std::string> replace_file_contents(const std::string& path, std::string_view bytes);

// Removes the entry `name` of the open folder `dir_fd` when it is the temporary file of a
// replacement killed before its rename: named as above, a regular file unchanged for over a
// minute, and not the file of a replacement of this process still at work. What cannot be
// removed stays.
void remove_if_abandoned_temporary(int dir_fd, const char* name);

// The same for every entry of `folder`; a folder that cannot be listed is left as it is.
void remove_abandoned_temporaries(const std::string& folder);

}  // namespace orvane
