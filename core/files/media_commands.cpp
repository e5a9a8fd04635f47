/*
 * Trades a file path for a URL carrying a fresh token, and later revokes that token in the shared
 * MediaTokens.
 */
#include "files/media_commands.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/system_error.h"

namespace orvane {

Reply open_media_url(MediaTokens& tokens, const std::string& origin, const std::string& path) {
    if (origin.empty()) return Reply::fail("media cannot be served here");
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Reply::fail(system_error_text(errno));
    if (S_ISDIR(st.st_mode)) return Reply::fail("Path is a directory");
    if (!S_ISREG(st.st_mode)) return Reply::fail("Not a regular file");
    // Granted only after the checks above, so a refused path leaves no token behind to revoke.
    MediaTokens::Grant grant = tokens.grant(path);
    if (!grant.token) return Reply::fail(std::move(grant.error));
    Json reply = Json::object();
    reply["url"] = origin + "/" + *grant.token;
    // Moved out last, because building the URL above still reads the token.
    reply["token"] = std::move(*grant.token);
    return Reply::ok(std::move(reply));
}

Reply close_media_url(MediaTokens& tokens, const std::string& token) {
    tokens.revoke(token);
    return Reply::ok();
}

}  // namespace orvane
