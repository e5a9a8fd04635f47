/*
 * Keeps a map from live tokens to file paths: a path can be looked up from its grant until its
 * token is revoked, and one mutex guards the map across threads.
 */
#include "files/media_tokens.h"

#include "platform/posix/random.h"

namespace orvane {

MediaTokens::MediaTokens()
    : MediaTokens([]() -> std::optional<std::string> { return random_hex(kTokenBytes).hex; }) {}

MediaTokens::MediaTokens(TokenSource source) : source_(std::move(source)) {}

MediaTokens::Grant MediaTokens::grant(const std::string& path) {
    // Called before the lock is taken, so a custom source must itself cope with calls from several
    // threads at once.
    std::optional<std::string> token = source_();
    if (!token) return {std::nullopt, "no random token could be made for the media server"};
    std::lock_guard lock(mutex_);
    // A repeat from a broken source must not hand one window's token to another.
    if (!paths_.emplace(*token, path).second) return {std::nullopt, "the media server's token was not unique"};
    return {std::move(token), {}};
}

std::optional<std::string> MediaTokens::path_for(std::string_view token) const {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(std::string(token));
    if (it == paths_.end()) return std::nullopt;
    // The path is copied while the lock is held, so a revoke right afterwards cannot invalidate
    // the caller's result.
    return it->second;
}

bool MediaTokens::revoke(std::string_view token) {
    std::lock_guard lock(mutex_);
    return paths_.erase(std::string(token)) != 0;
}

void MediaTokens::revoke_all() {
    std::lock_guard lock(mutex_);
    paths_.clear();
}

}  // namespace orvane
