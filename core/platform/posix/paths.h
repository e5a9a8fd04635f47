#pragma once
#include <string>
#include <string_view>

#include "platform/posix/result.h"

namespace orvane {

// HOME and only HOME: "environment variable not found" when unset, "environment variable was
// not valid unicode: \"...\"" (the raw value quoted and escaped) when it is not UTF-8.
Result<std::string> home_dir();

// `dir` and `name` with one '/' between them; `name` alone when `dir` is empty.
std::string join_path(std::string_view dir, std::string_view name);

// The text after the file name's last '.'; empty when there is no '.' or the only one leads
// the name (".json" has no extension).
std::string_view file_extension(std::string_view file_name);

// `value` in double quotes with quotes, backslashes and control characters escaped and each
// byte that is not part of valid UTF-8 written as \xHH; used to show a raw environment value.
std::string quoted_escaped(std::string_view value);

}  // namespace orvane
