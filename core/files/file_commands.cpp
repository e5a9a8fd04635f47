/*
 * Answers the four file commands with a failed Reply that names the command; the arguments are
 * ignored and the disk is not touched.
 */
#include "files/file_commands.h"

namespace orvane {
Reply list_dir(const std::string&) { return Reply::fail("list_dir is not available in this build"); }
Reply read_file_text(const std::string&, std::optional<uint64_t>) { return Reply::fail("read_file_text is not available in this build"); }
Reply read_file_base64(const std::string&, std::optional<uint64_t>) { return Reply::fail("read_file_base64 is not available in this build"); }
Reply default_root() { return Reply::fail("default_root is not available in this build"); }
}  // namespace orvane
