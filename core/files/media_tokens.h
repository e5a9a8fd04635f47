#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

// Which files the loopback media server may serve: each viewer window that plays a file holds a
// token for its path, unguessable (128 random bits), and drops it when it closes. Any other
// program on the machine can reach the server's port, so a request without a live token gets
// nothing. Used from the command threads and the server's thread at once.
class MediaTokens {
public:
    // A new token, or nullopt when no random bytes could be had.
    using TokenSource = std::function<std::optional<std::string>()>;
    static constexpr size_t kTokenBytes = 16;

    MediaTokens();
    explicit MediaTokens(TokenSource source);

    struct Grant {
        std::optional<std::string> token;
        std::string error;
    };
    // A token of its own for each call, even for a path already granted: each window drops only its own.
    Grant grant(const std::string& path);
    std::optional<std::string> path_for(std::string_view token) const;
    // False when the token was not live (dropped already, or never given).
    bool revoke(std::string_view token);
    // Drops every token: the page that held them is gone.
    void revoke_all();

private:
    TokenSource source_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> paths_;
};

}  // namespace orvane
