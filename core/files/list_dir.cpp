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
    std::string name;      // as the system gave it: the bytes, which may not be UTF-8
    std::string sort_key;  // empty when the shown name is its own sort key
    std::string shown;     // empty when the name is valid UTF-8 and shown as it is
    bool is_dir;
    bool link_dir = false;  // a link whose target is a folder
    std::string dir_id;     // "device:inode" of a folder or a link's folder; empty for the rest
    uint64_t size;
    uint64_t modified;

    const std::string& text() const { return shown.empty() ? name : shown; }
};

std::string folder_identity(const struct stat& st) {
    return std::to_string(static_cast<uint64_t>(st.st_dev)) + ":" + std::to_string(static_cast<uint64_t>(st.st_ino));
}

std::string base64(std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
}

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

std::string joined(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// The listed folder's path as given (bytes) and as shown (UTF-8, lossy when it is not).
struct ListedFolder {
    const std::string& bytes;
    std::string shown;
    bool valid;
};

// A name or folder that is not UTF-8 is shown with replacement characters, which name no file:
// the exact bytes travel beside it, so that the page opens what it shows. Empty when not needed.
std::string exact_path(const Listed& entry, const ListedFolder& folder) {
    return folder.valid && entry.shown.empty() ? std::string() : base64(joined(folder.bytes, entry.name));
}

// What an entry carries only when it applies: exact bytes, a link's folder, a folder's identity.
// True when there is anything.
bool add_details(Listed& entry, const ListedFolder& folder, Json::object_t& members) {
    std::string exact = exact_path(entry, folder);
    if (!exact.empty()) members.emplace_back("path_base64", std::move(exact));
    if (entry.link_dir) members.emplace_back("link_dir", true);
    if (!entry.dir_id.empty()) members.emplace_back("dir_id", std::move(entry.dir_id));
    return !members.empty();
}

Json to_json(Listed& entry, const ListedFolder& folder) {
    // Built member by member into the ordered map: far cheaper than an initializer list,
    // which copies every value, when a folder has a hundred thousand entries.
    Json record(Json::value_t::object);
    auto& members = *record.get_ptr<Json::object_t*>();
    members.reserve(8);
    std::string path = joined(folder.shown, entry.text());
    Json::object_t details;  // before the name is moved out: the exact path is made from it
    const bool has_details = add_details(entry, folder, details);
    members.emplace_back("name", entry.shown.empty() ? std::move(entry.name) : std::move(entry.shown));
    members.emplace_back("path", std::move(path));
    members.emplace_back("is_dir", entry.is_dir);
    members.emplace_back("size", entry.size);
    members.emplace_back("modified", entry.modified);
    if (has_details) {
        for (auto& member : details) members.emplace_back(std::move(member));
    }
    return record;
}

// {names, details}: every name in order, and for the entries that are not plain files with
// UTF-8 names, {at, is_dir, path_base64, link_dir, dir_id} with what applies. An array of names
// is a third of the text of an array of records and far quicker for the page to take in.
Json brief_json(std::vector<Listed>& entries, const std::vector<uint32_t>& order, const ListedFolder& folder) {
    Json names = Json::array();
    Json details = Json::array();
    auto& name_items = *names.get_ptr<Json::array_t*>();
    name_items.reserve(order.size());
    for (size_t at = 0; at < order.size(); ++at) {
        Listed& entry = entries[order[at]];
        Json::object_t members;
        const bool is_dir = entry.is_dir;
        if (add_details(entry, folder, members) || is_dir) {
            Json record(Json::value_t::object);
            auto& fields = *record.get_ptr<Json::object_t*>();
            fields.emplace_back("at", at);
            if (is_dir) fields.emplace_back("is_dir", true);
            for (auto& member : members) fields.emplace_back(std::move(member));
            details.push_back(std::move(record));
        }
        name_items.emplace_back(entry.shown.empty() ? std::move(entry.name) : std::move(entry.shown));
    }
    Json result(Json::value_t::object);
    auto& members = *result.get_ptr<Json::object_t*>();
    members.emplace_back("names", std::move(names));
    members.emplace_back("details", std::move(details));
    return result;
}

}  // namespace

Reply list_dir(const std::string& path, bool brief) {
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
        listed.name = name;
        if (!is_valid_utf8(listed.name)) listed.shown = to_utf8_lossy(listed.name);
        if (!is_own_sort_key(listed.text())) listed.sort_key = name_sort_key(listed.text());
        listed.is_dir = S_ISDIR(st.st_mode);
        listed.size = listed.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
        listed.modified = age_seconds(st.st_mtim, now);
        if (listed.is_dir) {
            listed.dir_id = folder_identity(st);
        } else if (S_ISLNK(st.st_mode)) {
            // Still not a folder itself, but the page may open it as one; a broken link is a file.
            struct stat target;
            if (::fstatat(dir_fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                listed.link_dir = true;
                listed.dir_id = folder_identity(target);
            }
        }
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
        const std::string& x_key = x.sort_key.empty() ? x.text() : x.sort_key;
        const std::string& y_key = y.sort_key.empty() ? y.text() : y.sort_key;
        return x_key < y_key;
    });

    const bool valid = is_valid_utf8(path);
    const ListedFolder folder{path, valid ? path : to_utf8_lossy(path), valid};
    if (brief) return Reply::ok(brief_json(entries, order, folder));
    Json result = Json::array();
    auto& items = *result.get_ptr<Json::array_t*>();
    items.reserve(entries.size());
    for (const uint32_t i : order) items.push_back(to_json(entries[i], folder));
    return Reply::ok(std::move(result));
}

}  // namespace orvane
