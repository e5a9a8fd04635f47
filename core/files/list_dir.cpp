#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "base/text.h"
#include "files/file_commands.h"
#include "files/name_order.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/system_error.h"

namespace orvane {
namespace {

struct Listed {
    std::string name;
    std::string sort_key;  // empty when the name is its own sort key
    bool is_dir;
    uint64_t size;
    uint64_t modified;
};

// Whole seconds from `then` to `now`; 0 when `then` lies in the future.
uint64_t age_seconds(const timespec& then, const timespec& now) {
    int64_t sec = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(then.tv_sec);
    int64_t nsec = static_cast<int64_t>(now.tv_nsec) - static_cast<int64_t>(then.tv_nsec);
    if (nsec < 0) {
        --sec;
        nsec += 1000000000;
    }
    return sec < 0 ? 0 : static_cast<uint64_t>(sec);
}

Json to_json(Listed& entry, const std::string& dir) {
    std::string path;
    path.reserve(dir.size() + 1 + entry.name.size());
    path = dir;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(entry.name);
    // Built member by member into the ordered map: far cheaper than an initializer list,
    // which copies every value, when a folder has a hundred thousand entries.
    Json record(Json::value_t::object);
    auto& members = *record.get_ptr<Json::object_t*>();
    members.reserve(5);
    members.emplace_back("name", std::move(entry.name));
    members.emplace_back("path", std::move(path));
    members.emplace_back("is_dir", entry.is_dir);
    members.emplace_back("size", entry.size);
    members.emplace_back("modified", entry.modified);
    return record;
}

}  // namespace

Reply list_dir(const std::string& path) {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);

    std::vector<Listed> entries;
    const auto failure = for_each_directory_entry(path, [&](const char* name, int dir_fd) -> std::optional<std::string> {
        // The entry itself, not what a link points to: a link is never a directory here.
        struct stat st;
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return std::nullopt;  // removed while we were listing
            return system_error_text(errno);
        }
        Listed listed;
        listed.name = to_utf8_lossy(name);
        if (!is_own_sort_key(listed.name)) listed.sort_key = name_sort_key(listed.name);
        listed.is_dir = S_ISDIR(st.st_mode);
        listed.size = listed.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
        listed.modified = age_seconds(st.st_mtim, now);
        entries.push_back(std::move(listed));
        return std::nullopt;
    });
    if (failure) return Reply::fail(*failure);

    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Listed& x = entries[a];
        const Listed& y = entries[b];
        if (x.is_dir != y.is_dir) return x.is_dir;
        const std::string& x_key = x.sort_key.empty() ? x.name : x.sort_key;
        const std::string& y_key = y.sort_key.empty() ? y.name : y.sort_key;
        return x_key < y_key;
    });

    Json result = Json::array();
    auto& items = *result.get_ptr<Json::array_t*>();
    items.reserve(entries.size());
    for (const uint32_t i : order) items.push_back(to_json(entries[i], path));
    return Reply::ok(std::move(result));
}

}  // namespace orvane
