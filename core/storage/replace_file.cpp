#include "storage/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/posix/directory_entries.h"
#include "platform/posix/system_error.h"

namespace orvane {
namespace {

constexpr size_t kSuffixBytes = 6;
constexpr std::string_view kTemporaryMark = ".tmp-";
// Far longer than any save takes, even of a large document to a slow disk.
constexpr time_t kAbandonedAfterSeconds = 60;

// The temporary files of this process's replacements still at work, by name: a save stuck on a
// slow disk for longer than a minute is not yet abandoned.
std::mutex g_in_flight_mutex;
std::set<std::string, std::less<>> g_in_flight;

// Holds one temporary file's name in the set while its replacement is at work.
class InFlight {
public:
    explicit InFlight(std::string name) : name_(std::move(name)) {
        const std::lock_guard lock(g_in_flight_mutex);
        g_in_flight.insert(name_);
    }
    ~InFlight() {
        const std::lock_guard lock(g_in_flight_mutex);
        g_in_flight.erase(name_);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::string name_;
};

bool in_flight(std::string_view name) {
    const std::lock_guard lock(g_in_flight_mutex);
    return g_in_flight.contains(name);
}

// 12 random hex digits; no "." so the temporary name's extension is "tmp-...".
std::optional<std::string> random_suffix(int& err) {
    uint8_t bytes[kSuffixBytes];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return std::nullopt;
        }
        filled += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

std::string temporary_path_for(const std::string& path, const std::string& suffix) {
    const auto slash = path.find_last_of('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_start) + "." + path.substr(name_start) + std::string(kTemporaryMark) + suffix;
}

// Whether `name` is one that temporary_path_for gives: ".", a name, the mark, the hex digits.
bool is_temporary_name(std::string_view name) {
    constexpr size_t kDigits = 2 * kSuffixBytes;
    if (name.size() < 2 + kTemporaryMark.size() + kDigits || name.front() != '.') return false;
    const std::string_view digits = name.substr(name.size() - kDigits);
    return name.substr(name.size() - kDigits - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file that `path` names once symbolic links in its last component are followed, however
// many in a row; a dangling link gives the missing file it points to, which the save creates.
// Nothing else of the path changes: folders on the way are resolved by the system as usual.
std::optional<std::string> link_target(const std::string& path, int& err) {
    constexpr int kMostLinks = 40;  // the system's own bound for a chain of links
    std::string target = path;
    for (int followed = 0;; ++followed) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return target;
            err = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return target;
        if (followed == kMostLinks) {
            err = ELOOP;
            return std::nullopt;
        }
        std::string link(static_cast<size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return std::nullopt;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty() || link.front() != '/') {
            // Relative to the folder that holds the link.
            const auto slash = target.find_last_of('/');
            link.insert(0, slash == std::string::npos ? std::string() : target.substr(0, slash + 1));
        }
        target = std::move(link);
    }
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the folder that holds `path`, so that a rename in it outlives a power cut. 0 on
// success, else the errno of the failure.
int sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int synced = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // EINVAL: a file system with nothing to flush for folders.
    return synced == 0 || err == EINVAL ? 0 : err;
}

}  // namespace

std::optional<std::string> replace_file_contents(const std::string& link_or_file, std::string_view bytes) {
    // A link is kept: its target is what gets replaced.
    int link_err = 0;
    const std::optional<std::string> resolved = link_target(link_or_file, link_err);
    if (!resolved) return system_error_text(link_err);
    const std::string& path = *resolved;
    std::string temp;
    int fd = -1;
    // O_EXCL: never write into someone else's file; a name clash just draws another name.
    for (int attempt = 0; fd < 0; ++attempt) {
        int err = 0;
        const auto suffix = random_suffix(err);
        if (!suffix) return system_error_text(err);
        temp = temporary_path_for(path, *suffix);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 7)) return system_error_text(errno);
    }
    const InFlight writing(temp.substr(temp.find_last_of('/') + 1));
    const auto give_up = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return system_error_text(err);
    };
    if (!write_all(fd, bytes)) return give_up(errno);
    // Without the flush a crash soon after the rename could leave an empty file in its place.
    if (::fsync(fd) != 0) return give_up(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return give_up(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(errno);
    // The new content is in place; whether it stays there after a power cut is reported too.
    if (const int err = sync_folder_of(path)) return system_error_text(err);
    remove_abandoned_temporaries(folder_of(path));
    return std::nullopt;
}

void remove_if_abandoned_temporary(int dir_fd, const char* name) {
    if (!is_temporary_name(name)) return;
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - st.st_mtim.tv_sec <= kAbandonedAfterSeconds || in_flight(name)) return;
    ::unlinkat(dir_fd, name, 0);
}

void remove_abandoned_temporaries(const std::string& folder) {
    for_each_directory_entry(folder, [](const char* name, int dir_fd) -> std::optional<std::string> {
        remove_if_abandoned_temporary(dir_fd, name);
        return std::nullopt;
    });
}

}  // namespace orvane
