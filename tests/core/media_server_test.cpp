// The loopback media server, asked over real HTTP connections: ranges, what it refuses, and
// what it does when a file changes under a response.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/command_table.h"
#include "files/media_commands.h"
#include "files/media_tokens.h"
#include "platform/posix/unique_fd.h"
#include "platform/soup/media_server.h"
#include "sessions/session_state.h"
#include "temp_home.h"

namespace orvane {
namespace {

using fs_testing::write_bytes;

// Status 0 marks an answer that could not be parsed, so a comparison with a real status fails
// plainly.
struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// What arrived on the connection until the server closed it, as one HTTP answer; status 0 when
// nothing parsable came.
HttpAnswer parse_answer(const std::string& raw) {
    HttpAnswer answer;
    const size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0) return answer;
    answer.status = std::stoi(raw.substr(9, 3));
    // Header lines start after the status line. The last one ends at head_end itself, so stepping
    // over its CRLF puts `at` at head_end + 2 and ends the loop.
    size_t at = raw.find("\r\n") + 2;
    while (at < head_end) {
        const size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        // The cast to unsigned char comes first because tolower is undefined for negative values
        // other than EOF. Lower-case names let the tests look a header up however the server
        // spells it.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = end + 2;
    }
    answer.body = raw.substr(head_end + 4);
    return answer;
}

// Gives each test its own running server, token store and a movie of 1000000 known bytes. Tests
// grant a path through token_for, then ask for "/" plus the token over a fresh connection.
class MediaServerTest : public fs_testing::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // An empty origin means that the server did not start. Stopping here matters, because the
        // port below is cut out of that string.
        ASSERT_FALSE(server_.origin().empty()) << server_.start_error();
        host_ = server_.origin().substr(std::string("http://").size());
        port_ = static_cast<uint16_t>(std::stoi(host_.substr(host_.find(':') + 1)));
        content_.resize(1000000);
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, and byte
        // 256 is (1792 + 1) & 0xFF = 1 where i * 7 alone would give 0 again. A slice taken from a
        // wrong offset therefore shows up in the body comparison.
        for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        movie_ = root_ + "/movie.mp4";
        write_bytes(movie_, content_);
    }

    // Grants the path straight from the store, without the checks of open_media_url, so tests can
    // also get tokens for folders, FIFOs and missing files. A failed grant is recorded and yields
    // "", which turns the target into "/".
    std::string token_for(const std::string& path) {
        const auto grant = tokens_.grant(path);
        EXPECT_TRUE(grant.token);
        return grant.token.value_or("");
    }

    UniqueFd connect_to_server() {
        // The receive buffer is set before connect, because TCP settles its window scaling while
        // the connection is being made.
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // A small window, so that a response waits on this reader instead of filling the socket.
        const int window = 64 * 1024;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // method must return the descriptor.
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // Reads until the server closes the connection or a read fails. It would block on a connection
    // kept open, which is why the requests carry "Connection: close".
    static std::string read_all(int fd) {
        std::string raw;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) raw.append(buffer, static_cast<size_t>(n));
        return raw;
    }

    // One request on a connection of its own; `extra` holds further header lines, each ending in CRLF.
    HttpAnswer ask(const std::string& method, const std::string& target, const std::string& extra = "",
                   const std::optional<std::string>& host = std::nullopt) {
        // The connection is closed when fd goes out of scope, so no state passes from one request
        // to the next.
        UniqueFd fd = connect_to_server();
        const std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host.value_or(host_) +
                                    "\r\nConnection: close\r\n" + extra + "\r\n";
        EXPECT_EQ(::write(fd.get(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
        return parse_answer(read_all(fd.get()));
    }

    // Declared before server_, which is built from it, and so destroyed after it. The server sees
    // later changes to this store: a token revoked here gets 404 on the next request.
    MediaTokens tokens_;
    MediaServer server_{tokens_};
    std::string host_;
    uint16_t port_ = 0;
    std::string content_;
    std::string movie_;
};

TEST_F(MediaServerTest, ServesTheRangesAsked) {
    const std::string target = "/" + token_for(movie_);
    const std::string size = std::to_string(content_.size());
    const struct {
        const char* range;  // nullptr: no Range header
        int status;
        uint64_t first;
        uint64_t length;
    } cases[] = {
        {nullptr, 200, 0, 1000000},
        {"bytes=0-99", 206, 0, 100},              // the first bytes
        {"bytes=500000-500009", 206, 500000, 10},  // the middle
        {"bytes=-16", 206, 999984, 16},            // the last N
        {"bytes=999000-", 206, 999000, 1000},      // open-ended
        {"bytes=999990-2000000", 206, 999990, 10},  // an end past the file's is the file's end
        {"bytes=0-0", 206, 0, 1},
        {"bytes=10-19,30-39", 206, 10, 10},  // several: the first only
    };
    // Content-Range names the last byte, not the one after it: first 500000 and length 10 must
    // give "bytes 500000-500009/1000000". For "bytes=-16" the start is 1000000 - 16 = 999984.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? c.range : "no range");
        HttpAnswer answer = ask("GET", target, c.range ? std::string("Range: ") + c.range + "\r\n" : "");
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, content_.substr(c.first, c.length));
        EXPECT_EQ(answer.headers["content-length"], std::to_string(c.length));
        EXPECT_EQ(answer.headers["accept-ranges"], "bytes");
        EXPECT_EQ(answer.headers["content-type"], "video/mp4");
        if (c.status == 206) {
            EXPECT_EQ(answer.headers["content-range"], "bytes " + std::to_string(c.first) + "-" +
                                                           std::to_string(c.first + c.length - 1) + "/" + size);
        }
    }
}

TEST_F(MediaServerTest, RangesThatCannotBeMetGet416WithTheSize) {
    // A malformed Range header is refused as well, rather than answered with the whole file: a
    // player that sends one is broken, and a file of any size must never go out by mistake.
    const std::string target = "/" + token_for(movie_);
    // The file's last byte is number 999999, so a range starting at 1000000 already lies outside
    // it. The others have no numbers, a unit other than bytes, or an end before their start.
    for (const char* range : {"bytes=1000000-", "bytes=2000000-2000010", "bytes=abc", "items=0-10", "bytes=20-10", "bytes="}) {
        SCOPED_TRACE(range);
        HttpAnswer answer = ask("GET", target, std::string("Range: ") + range + "\r\n");
        EXPECT_EQ(answer.status, 416);
        EXPECT_EQ(answer.headers["content-range"], "bytes */1000000");
    }
    // An empty file has no byte 0, so even "bytes=0-" cannot be met, while a request without a
    // range succeeds with a length of 0.
    const std::string empty = root_ + "/empty.mp4";
    write_bytes(empty, "");
    EXPECT_EQ(ask("GET", "/" + token_for(empty), "Range: bytes=0-\r\n").status, 416);
    HttpAnswer whole = ask("GET", "/" + token_for(empty));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers["content-length"], "0");
}

TEST_F(MediaServerTest, HeadAnswersTheHeadersWithoutTheBody) {
    // Both ends of the range count, so 100-199 is 100 bytes. parse_answer takes whatever follows
    // the blank line as the body, so a stray byte there would fail the last check.
    HttpAnswer answer = ask("HEAD", "/" + token_for(movie_), "Range: bytes=100-199\r\n");
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.headers["content-length"], "100");
    EXPECT_EQ(answer.headers["content-range"], "bytes 100-199/1000000");
    EXPECT_EQ(answer.body, "");
}

TEST_F(MediaServerTest, RefusesWhatNoWindowAskedFor) {
    const std::string token = token_for(movie_);
    // A second grant for the same file: revoking it must leave the first token alive, which the
    // Host and method cases and the final request rely on. Its 404 then comes from the token, as
    // the file is still there.
    const std::string revoked = token_for(movie_);
    tokens_.revoke(revoked);
    const std::string folder = root_ + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
    // server that waited would leave ask stuck in read_all.
    const std::string fifo = root_ + "/pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Never created: the store grants a token without looking at the file, so the server has to
    // find out when the request arrives.
    const std::string missing = root_ + "/gone.mp4";
    const struct {
        const char* what;
        std::string method;
        std::string target;
        std::optional<std::string> host;
    } cases[] = {
        {"no token", "GET", "/", std::nullopt},
        {"an unknown token", "GET", "/0123456789abcdef0123456789abcdef", std::nullopt},
        {"a revoked token", "GET", "/" + revoked, std::nullopt},
        {"the token with more after it", "GET", "/" + token + "/x", std::nullopt},
        {"a folder", "GET", "/" + token_for(folder), std::nullopt},
        {"a FIFO, without waiting for a writer", "GET", "/" + token_for(fifo), std::nullopt},
        {"a file gone since", "GET", "/" + token_for(missing), std::nullopt},
        {"a foreign Host (DNS rebinding)", "GET", "/" + token, std::string("attacker.example:") + std::to_string(port_)},
        {"localhost instead of the address", "GET", "/" + token, "localhost:" + std::to_string(port_)},
        {"another port", "GET", "/" + token, std::string("127.0.0.1:1")},
        {"POST", "POST", "/" + token, std::nullopt},
        {"PUT", "PUT", "/" + token, std::nullopt},
        {"DELETE", "DELETE", "/" + token, std::nullopt},
        {"OPTIONS", "OPTIONS", "/" + token, std::nullopt},
    };
    // Refusals share one status, so an answer does not tell an unknown token from a wrong Host or
    // method. The body is searched for the movie's first 64 bytes in case content goes out under
    // the 404.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer answer = ask(c.method, c.target, "", c.host);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find(content_.substr(0, 64)), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(movie_));  // no method changed the file
    EXPECT_EQ(ask("GET", "/" + token).status, 200);           // and the live token still works
}

// A response cut short ends its connection before the promised length, so that the player
// sees a failed read rather than a shorter file; one whose window has closed stops as well,
// rather than sending the rest of a large file to a player that is gone.
TEST_F(MediaServerTest, AResponseStopsWhenItsFileIsDeletedOrTruncatedOrItsWindowCloses) {
    // The numeric value of each change names its file and appears in the trace: 0 is Delete, 1
    // Truncate and 2 Revoke.
    enum class Change { Delete, Truncate, Revoke };
    for (const Change change : {Change::Delete, Change::Truncate, Change::Revoke}) {
        SCOPED_TRACE(static_cast<int>(change));
        const std::string path = root_ + "/movie" + std::to_string(static_cast<int>(change)) + ".mp4";
        // Many pieces long, so that a good part is still unsent when the change is made. If the
        // whole response fitted in the socket buffers, the change would come too late to cut it
        // short.
        const std::string big(128 * MediaServer::kPieceBytes, 'v');
        write_bytes(path, big);
        const std::string token = token_for(path);
        // The request is written by hand because ask would read the answer to its end, leaving no
        // moment in between to change the file.
        UniqueFd fd = connect_to_server();
        const std::string request = "GET /" + token + " HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::write(fd.get(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
        // The first bytes arrive; the rest waits on this reader, a piece at a time.
        char first[4096];
        // Waiting for a first read proves that the response has started; a change made earlier
        // would test how a request is refused instead.
        ASSERT_GT(::read(fd.get(), first, sizeof first), 0);
        switch (change) {
            case Change::Delete: {
                // On POSIX a descriptor that is already open can still read an unlinked file, so
                // reads alone would not reveal the deletion.
                ASSERT_EQ(::unlink(path.c_str()), 0);
                break;
            }
            case Change::Truncate: {
                ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
                break;
            }
            case Change::Revoke: {
                ASSERT_TRUE(tokens_.revoke(token));
                break;
            }
        }
        const std::string rest = read_all(fd.get());
        // The first read may have brought fewer than 4096 bytes, and the total includes the
        // headers. Both make the left side larger than the content received, so the check is on
        // the strict side.
        EXPECT_LT(sizeof first + rest.size(), big.size());
        // After truncation the file still exists with a live token, so a new request may be
        // answered. After the other two changes either the file or the token is gone.
        if (change != Change::Truncate) {
            EXPECT_EQ(ask("GET", "/" + token).status, 404);
        }
    }
}

// A player that seeks opens a new request while the old response is still being read as fast
// as the loopback allows; the new one must be answered then, not once the old one has ended.
TEST_F(MediaServerTest, AnswersANewRequestWhileALargeResponseIsReadAtFullSpeed) {
    const std::string path = root_ + "/long.mp4";
    const uint64_t size = 1ull << 30;  // sparse: a gigabyte that takes no disk
    {
        // The size is set without writing data, so the content reads back as zeros, which the
        // 16-byte check below relies on. The inner scope closes this descriptor before the first
        // request.
        UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(out.get(), static_cast<off_t>(size)), 0);
    }
    const std::string token = token_for(path);
    UniqueFd whole = connect_to_server();
    const std::string request = "GET /" + token + " HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::write(whole.get(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // Shared between the reader thread and the test body, hence atomic: the reader adds to the
    // count, and the test reads it and sets the flag.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> read_bytes{0};
    std::thread reader([&] {
        char buffer[1 << 16];
        for (ssize_t n; !stop && (n = ::read(whole.get(), buffer, sizeof buffer)) > 0;) read_bytes += static_cast<uint64_t>(n);
    });
    while (read_bytes < (8u << 20)) std::this_thread::yield();
    // At least 8 MiB have arrived by now, so the large response is well under way. The small
    // request uses its own connection and returns once its answer is complete.
    const HttpAnswer end = ask("GET", "/" + token, "Range: bytes=-16\r\n");
    // Taken before the reader is stopped, so it tells how far the large response had come when the
    // small one was done.
    const uint64_t read_by_then = read_bytes;
    // The flag alone is not enough, since the reader may be blocked in read; shutting the socket
    // down makes that read return. The join must come before the locals the thread captured by
    // reference go away.
    stop = true;
    ::shutdown(whole.get(), SHUT_RDWR);
    reader.join();
    EXPECT_EQ(end.status, 206);
    EXPECT_EQ(end.body, std::string(16, '\0'));
    // Half is 536870912 bytes. A server that finished the first response before taking the next
    // request would have let the reader go well past that.
    EXPECT_LT(read_by_then, size / 2) << "the new request waited for the large response to end";
}

TEST(MediaServerPace, SendsTheFirstBytesAtOnceAndTheRestAtItsRate) {
    constexpr uint64_t burst = MediaServer::kBurstBytes;
    constexpr uint64_t second = MediaServer::kBytesPerSecond;
    const struct {
        const char* what;
        uint64_t sent;
        int64_t elapsed_us;
        int64_t wait_us;
    } cases[] = {
        {"nothing sent yet", 0, 0, 0},
        {"the whole burst, at once", burst, 0, 0},
        {"a second's worth past the burst, all at once: a second to wait", burst + second, 0, 1000000},
        {"half of it waited for", burst + second, 500000, 500000},
        {"on time", burst + second, 1000000, 0},
        {"behind the pace (a slow reader) never waits", burst + second, 5000000, 0},
        {"a quarter of a second's worth past the burst", burst + second / 4, 0, 250000},
    };
    // The cases fit one rule: bytes past the burst, divided by the rate, give the time they are
    // due, and the wait is what remains of it, never below 0. A quarter of a second's worth past
    // the burst is due at 250000 us, so with no time elapsed the wait is 250000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MediaServer::pace_wait_us(c.sent, c.elapsed_us), c.wait_us);
    }
}

TEST_F(MediaServerTest, OpenMediaUrlHandsOutUrlsForRegularFilesOnly) {
    SessionState sessions;
    struct NoEvents : EventSink {
        std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
    } events;
    // The fields are filled by position, with the token store and the server last. Commands and
    // the fixture's server share this store, so a token opened by command can be fetched over HTTP
    // and stops working once closed.
    CoreServices services{sessions, events, nullptr, nullptr, nullptr, nullptr, &tokens_, &server_};
    const Reply opened = dispatch_command(services, "open_media_url", {{"path", movie_}});
    ASSERT_TRUE(opened.is_ok()) << opened.error();
    const std::string url = opened.value()["url"];
    const std::string token = opened.value()["token"];
    EXPECT_EQ(url, server_.origin() + "/" + token);
    EXPECT_EQ(ask("GET", "/" + token, "Range: bytes=0-3\r\n").body, content_.substr(0, 4));
    // Closing takes the token, not the URL, which is why the reply carries both.
    ASSERT_TRUE(dispatch_command(services, "close_media_url", {{"token", token}}).is_ok());
    EXPECT_EQ(ask("GET", "/" + token).status, 404);
    EXPECT_TRUE(dispatch_command(services, "close_media_url", {{"token", token}}).is_ok());  // twice is harmless

    const std::string folder = root_ + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string fifo = root_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {folder, "Path is a directory"},
        {fifo, "Not a regular file"},
        {root_ + "/missing.mp4", "No such file or directory (os error 2)"},
    };
    // The command names the reason, while the server answers 404 for such paths. The check belongs
    // to the command, since the store itself accepts these paths.
    for (const auto& c : refused) {
        const Reply reply = dispatch_command(services, "open_media_url", {{"path", c.path}});
        EXPECT_FALSE(reply.is_ok()) << c.path;
        EXPECT_EQ(reply.error(), c.error);
    }
    // The token store and server are left out here, and the command must report that as an error
    // even though the path is a good one.
    CoreServices without{sessions, events};
    EXPECT_EQ(dispatch_command(without, "open_media_url", {{"path", movie_}}).error(), "media cannot be served here");
}

}  // namespace
}  // namespace orvane
