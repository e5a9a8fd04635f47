#pragma once
// Bounded reads of files that may grow without end or never end at all (a link to /dev/zero):
// the agents' records, and /proc's files, whose size says nothing until they are read.
#include <fcntl.h>

#include <cstdint>
#include <string>

#include "platform/posix/result.h"

namespace orvane {

// Which bytes of a record file to read, never more than a cap: the agents' files grow without
// end, and a link to a device such as /dev/zero never ends at all.
enum class RecordPart {
    whole,  // all of it; a file longer than the cap fails
    head,   // the first `cap` bytes
    tail,   // the last `cap` bytes
};

// The part of the regular file `path` (relative to the folder `dir_fd` unless absolute; AT_FDCWD
// for the working folder), the file's size at opening telling where its end is. Opened without
// blocking, so a named pipe cannot hold the call; anything but a regular file is refused before a
// byte is read ("Is a directory (os error 21)" for a folder, else "Not a regular file: ..."). Else
// the system error text.
Result<std::string> read_record_file(const std::string& path, RecordPart part, uint64_t cap, int dir_fd = AT_FDCWD);

}  // namespace orvane
