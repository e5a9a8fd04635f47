/*
 * Finds where a project's state lives on disk: one folder under the home directory, and in it one
 * file named by a hash of the project path. Building a file path goes through the folder call
 * first, so a missing home or a failed mkdir comes back as that call's error and nothing is
 * hashed.
 */
#include "storage/state_paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "blake3.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_error.h"

namespace orvane {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: 0 on success (an existing directory is fine), else the errno of the failure.
int make_directories(const std::string& path) {
    if (path.empty()) return 0;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    int err = errno;
    // EEXIST alone is not success, since a plain file may hold the name.
    if (err == EEXIST && is_directory(path)) return 0;
    if (err != ENOENT) return err;
    // A parent is missing: make it first, then retry this one.
    const auto slash = path.find_last_of('/');
    // With no slash, or only the leading one as in "/a", there is no parent to make; this also
    // ends the recursion.
    if (slash == std::string::npos || slash == 0) return err;
    if (const int parent_err = make_directories(path.substr(0, slash))) return parent_err;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    err = errno;
    // Another process may have made the directory since the first try.
    if (err == EEXIST && is_directory(path)) return 0;
    return err;
}

}  // namespace

PathOutcome ensure_state_directory() {
    Result<std::string> home = home_dir();
    if (!home) return {std::nullopt, home.error()};
    std::string dir = join_path(join_path(*home, ".pinloom"), "state");
    if (const int err = make_directories(dir)) return {std::nullopt, system_error_text(err)};
    return {std::move(dir), {}};
}

std::string blake3_hex(std::string_view bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * BLAKE3_OUT_LEN);
    for (const uint8_t b : digest) {
        // High half first, so the byte 0xA7 becomes "a7".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

PathOutcome state_file_path(std::string_view project_path) {
    PathOutcome dir = ensure_state_directory();
    if (!dir.path) return dir;
    return {join_path(*dir.path, blake3_hex(project_path) + ".json"), {}};
}

}  // namespace orvane
