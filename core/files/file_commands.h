#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.h"

namespace orvane {

// `brief`: what the file tree uses, as {names, details}: the names in order, and a record
// {at, is_dir, path_base64, link_dir, dir_id} (what applies) for each entry that is not a plain
// file with a UTF-8 name. A path is the folder's joined with the name. A folder of 50000 entries
// replies in under half the text of the records, and the page takes it in without a long pause.
Reply list_dir(const std::string& path, bool brief = false);
Reply read_file_text(const std::string& path, std::optional<uint64_t> max_bytes);
// The first (or, `from_end`, the last) maxBytes bytes of a file of any size, as
// {text, size, offset, utf8}: the text cut at whole characters, the file's size, where the
// part starts, and whether its bytes were valid UTF-8.
Reply read_file_part(const std::string& path, std::optional<uint64_t> max_bytes, bool from_end);
Reply read_file_base64(const std::string& path, std::optional<uint64_t> max_bytes);
Reply default_root();

}  // namespace orvane
