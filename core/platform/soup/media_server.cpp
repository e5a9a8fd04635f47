/*
 * Serves files over HTTP on the loopback interface from a GLib main loop on its own thread. A
 * request's path is a token; serve() looks it up, opens the file, works out the byte range and
 * hands the descriptor to a Transfer attached to the message. From there send_next() adds one
 * piece, libsoup reports it written, and on_wrote_chunk() adds the next, at once or after a timer.
 * Handlers and timers share the server thread, and the token registry must outlive the server
 * because it is held by reference.
 */
#include "platform/soup/media_server.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <future>
#include <thread>

#include "base/log.h"
#include "files/media_tokens.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

void refuse(SoupServerMessage* msg, guint status) { soup_server_message_set_status(msg, status, nullptr); }

// Guesses from the file name alone, as no content is passed in. Both GLib strings belong to the
// caller and are freed after the copy.
std::string mime_type_of(const std::string& path) {
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(type);
    std::string out = mime != nullptr ? mime : "application/octet-stream";
    g_free(mime);
    g_free(type);
    return out;
}

// The bytes [first, last] of the file, or nullopt when the Range header cannot be met: malformed,
// or starting at or past the end. Of several ranges only the first is served (a player asks for one).
struct ByteSpan {
    uint64_t first = 0;
    uint64_t last = 0;
};
std::optional<ByteSpan> requested_span(SoupMessageHeaders* request, uint64_t size) {
    SoupRange* ranges = nullptr;
    int count = 0;
    // Passing the size makes libsoup resolve open ranges: for 1000 bytes, "bytes=500-" becomes 500
    // to 999 and "bytes=-200" becomes 800 to 999. An empty file has no byte to offer, so it is
    // turned away first.
    if (size == 0 || !soup_message_headers_get_ranges(request, static_cast<goffset>(size), &ranges, &count)) {
        return std::nullopt;
    }
    const SoupRange first = ranges[0];
    soup_message_headers_free_ranges(request, ranges);
    // An end before the start is refused here because the length is later computed in unsigned
    // arithmetic, where it would wrap.
    if (first.start < 0 || static_cast<uint64_t>(first.start) >= size || first.end < first.start) return std::nullopt;
    // An end past the file is shortened, not refused: "bytes=900-5000" of 1000 bytes gives 900 to
    // 999.
    const uint64_t last = std::min(static_cast<uint64_t>(first.end), size - 1);
    return ByteSpan{static_cast<uint64_t>(first.start), last};
}

// One response body on its way out, a piece at a time: the next piece is read only when the
// last one has been written, so a slow reader holds one piece in memory, not the file.
struct Transfer {
    const MediaTokens& tokens;
    std::string token;
    UniqueFd fd;
    // Stays at the start of the range while `next` advances, so their difference is the amount
    // handed over so far, which the pacing needs.
    uint64_t first = 0;
    uint64_t next = 0;
    uint64_t end = 0;  // one past the last byte to send
    bool paced = false;  // a player's stream, rather than a file the page needs whole (an image)
    gint64 started_us = g_get_monotonic_time();
    bool finished = false;  // the connection is gone: nothing more may be added

    // Appends the next piece. Cuts the connection when the file was deleted or shortened while it
    // was being sent (a short body must not pass for the whole range), and when the window that
    // held the token has closed: the web view's player goes on reading a file to its end after
    // its element is gone, hundreds of MB that every other read on the machine would wait behind.
    void send_next(SoupServerMessage* msg) {
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        // Reached on the call after the last piece was written. Completing the body tells libsoup
        // that no more chunks will come.
        if (next >= end) {
            if (verbose_logging()) {
                log_line("media: sent bytes " + std::to_string(first) + "-" + std::to_string(end) + " in " +
                         std::to_string((g_get_monotonic_time() - started_us) / 1000) + " ms");
            }
            soup_message_body_complete(body);
            soup_server_message_unpause(msg);
            return;
        }
        if (!tokens.path_for(token)) {
            if (verbose_logging()) {
                log_line("media: stopped bytes " + std::to_string(first) + "- at byte " + std::to_string(next) +
                         ": its window closed");
            }
            cut(msg);
            return;
        }
        struct stat st;
        // A deleted file stays readable through the open descriptor, so only its link count of
        // zero reveals the deletion.
        const bool gone = ::fstat(fd.get(), &st) != 0 || st.st_nlink == 0 || static_cast<uint64_t>(st.st_size) < end;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(end - next, MediaServer::kPieceBytes));
        auto* piece = static_cast<char*>(g_malloc(want));
        // Starting at -1 sends a vanished file down the same path as a failed read. A read of 0
        // also ends there: the file shrank after the check above.
        ssize_t got = -1;
        if (!gone) {
            do got = ::pread(fd.get(), piece, want, static_cast<off_t>(next));
            while (got < 0 && errno == EINTR);
        }
        if (got <= 0) {
            g_free(piece);
            cut(msg);
            return;
        }
        // Advancing by what was read, not by what was wanted, makes a short read harmless: the
        // next piece continues from there.
        next += static_cast<uint64_t>(got);
        // The body takes over the buffer and frees it with g_free, hence g_malloc above.
        soup_message_body_append_take(body, reinterpret_cast<guchar*>(piece), static_cast<gsize>(got));
        soup_server_message_unpause(msg);
    }

    // Closes the stream before the announced Content-Length is reached, so the client can tell
    // that the body is incomplete. Stealing passes ownership of the connection here, which is why
    // it is also unreferenced.
    static void cut(SoupServerMessage* msg) {
        GIOStream* connection = soup_server_message_steal_connection(msg);
        if (connection == nullptr) return;
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // The next piece at once, or when the pace allows.
    static void on_wrote_chunk(SoupServerMessage* msg, gpointer data) {
        auto* transfer = static_cast<Transfer*>(data);
        const int64_t wait_us = !transfer->paced ? 0
                                : MediaServer::pace_wait_us(transfer->next - transfer->first,
                                                            g_get_monotonic_time() - transfer->started_us);
        if (wait_us <= 0) return transfer->send_next(msg);
        // Rounds up to whole milliseconds so that the timer does not aim before the due time: 1500
        // µs becomes 2 ms.
        GSource* later = g_timeout_source_new(static_cast<guint>((wait_us + 999) / 1000));
        g_source_set_callback(
            later,
            [](gpointer held) -> gboolean {
                auto* message = static_cast<SoupServerMessage*>(held);
                // The timer holds a reference to the message, not to the Transfer, and finds the
                // Transfer through it. The connection may have ended during the wait, so
                // `finished` is checked before anything is added.
                auto* pending = static_cast<Transfer*>(g_object_get_data(G_OBJECT(message), "orvane-transfer"));
                if (pending != nullptr && !pending->finished) pending->send_next(message);
                return G_SOURCE_REMOVE;
            },
            g_object_ref(msg), g_object_unref);
        // Attached to the server thread's own context; the process-wide default context would run
        // the callback on another thread.
        g_source_attach(later, g_main_context_get_thread_default());
        g_source_unref(later);
    }

    static void on_finished(SoupServerMessage*, gpointer data) { static_cast<Transfer*>(data)->finished = true; }
};

}  // namespace

struct MediaServer::Impl {
    const MediaTokens& tokens;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    SoupServer* server = nullptr;
    std::string origin;
    std::string host;  // "127.0.0.1:PORT", what an honest request's Host header says
    std::string error;
    std::thread thread;

    explicit Impl(const MediaTokens& owner) : tokens(owner) {
        // Returns once the server listens (or failed to), so origin() is final from the start.
        std::promise<void> listening;
        auto ready = listening.get_future();
        thread = std::thread([this, &listening] {
            // Must come before start(): libsoup attaches its sources to the thread's default
            // context, and this is the one the loop below runs.
            g_main_context_push_thread_default(context);
            start();
            listening.set_value();
            // Runs even when listening failed, so the destructor can stop the thread the same way
            // in both cases.
            g_main_loop_run(loop);
            if (server != nullptr) {
                soup_server_disconnect(server);
                g_object_unref(server);
            }
            g_main_context_pop_thread_default(context);
        });
        ready.wait();
    }

    ~Impl() {
        // Quitting from a source inside the loop works even if the thread has not entered the loop
        // yet; a direct quit before then would be lost. The loop and context are released only
        // after the join, when the thread no longer uses them.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop, nullptr);
        g_source_attach(quit, context);
        g_source_unref(quit);
        thread.join();
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void start() {
        server = soup_server_new("server-header", nullptr, nullptr);
        soup_server_add_handler(server, nullptr, on_request, this, nullptr);
        GError* failure = nullptr;
        // Port 0 lets the system choose a free port, which is read back below. On failure `origin`
        // stays empty, and content_security_policy() turns an empty origin into 'none'.
        if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &failure)) {
            error = std::string("the media server could not listen: ") + (failure ? failure->message : "unknown error");
            if (failure != nullptr) g_error_free(failure);
            log_line(error);
            return;
        }
        GSList* uris = soup_server_get_uris(server);
        const guint port = uris != nullptr ? static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        host = "127.0.0.1:" + std::to_string(port);
        origin = "http://" + host;
    }

    static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        static_cast<Impl*>(data)->serve(msg, path);
    }

    void serve(SoupServerMessage* msg, const char* path) {
        const char* method = soup_server_message_get_method(msg);
        const bool head = g_strcmp0(method, SOUP_METHOD_HEAD) == 0;
        SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
        const char* claimed_host = soup_message_headers_get_one(request, "Host");
        // The Host header must equal the address and port exactly, so a request that came in under
        // another host name is refused. The check on the slash also makes `path + 1` below valid.
        if ((g_strcmp0(method, SOUP_METHOD_GET) != 0 && !head) || claimed_host == nullptr || host != claimed_host || path[0] != '/') {
            return refuse(msg, SOUP_STATUS_NOT_FOUND);
        }
        const std::string token = path + 1;
        const std::optional<std::string> file = tokens.path_for(token);
        if (!file) return refuse(msg, SOUP_STATUS_NOT_FOUND);
        // Without blocking, so that a FIFO put in the file's place cannot stall the server.
        UniqueFd fd(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st;
        // Type and size come from the open descriptor, not the path, so they describe the very
        // file that will be read even if the path is replaced meanwhile.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(msg, SOUP_STATUS_NOT_FOUND);
        const auto size = static_cast<uint64_t>(st.st_size);

        SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
        soup_message_headers_replace(response, "Accept-Ranges", "bytes");
        soup_message_headers_replace(response, "Cache-Control", "no-store");
        // `size - 1` would wrap for an empty file, so the span is 0 to 0 and the length is set to
        // 0 separately below.
        ByteSpan span{0, size == 0 ? 0 : size - 1};
        if (soup_message_headers_get_one(request, "Range") != nullptr) {
            const std::optional<ByteSpan> asked = requested_span(request, size);
            if (!asked) {
                soup_message_headers_replace(response, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
                return refuse(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
            }
            span = *asked;
            soup_message_headers_set_content_range(response, static_cast<goffset>(span.first),
                                                   static_cast<goffset>(span.last), static_cast<goffset>(size));
            soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
        } else {
            soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        }
        // Both ends are inclusive: 500 to 999 is 500 bytes.
        const uint64_t length = size == 0 ? 0 : span.last - span.first + 1;
        if (verbose_logging()) {
            const char* range = soup_message_headers_get_one(request, "Range");
            log_line(std::string("media: ") + method + " " + (range != nullptr ? range : "(whole file)") + " at " +
                     std::to_string(g_get_monotonic_time() / 1000) + " ms: " + std::to_string(length) + " bytes");
        }
        const std::string mime = mime_type_of(*file);
        soup_message_headers_set_content_type(response, mime.c_str(), nullptr);
        soup_message_headers_set_content_length(response, static_cast<goffset>(length));
        SoupMessageBody* body = soup_server_message_get_response_body(msg);
        // A HEAD reply keeps the headers set above, including the length, but gets no body.
        if (head || length == 0) {
            soup_message_body_complete(body);
            return;
        }
        // Without this libsoup would keep each written piece, and a long file would pile up in
        // memory.
        soup_message_body_set_accumulate(body, FALSE);
        const bool played = mime.rfind("video/", 0) == 0 || mime.rfind("audio/", 0) == 0;
        auto* transfer = new Transfer{tokens, token, std::move(fd), span.first, span.first, span.first + length, played};
        // The message owns the Transfer from here on; deleting it also closes the file descriptor.
        g_object_set_data_full(G_OBJECT(msg), "orvane-transfer", transfer,
                               [](gpointer data) { delete static_cast<Transfer*>(data); });
        g_signal_connect(msg, "wrote-chunk", G_CALLBACK(Transfer::on_wrote_chunk), transfer);
        g_signal_connect(msg, "finished", G_CALLBACK(Transfer::on_finished), transfer);
        // Holds the reply until send_next() has added the first piece and unpauses it.
        soup_server_message_pause(msg);
        transfer->send_next(msg);
    }
};

// Compares the time that the bytes beyond the burst should have taken with the time since the
// start. Half a second's worth past the burst is due at 500000 µs; at 200000 µs elapsed the wait
// is 300000 µs. Counting from the start lets a late piece shorten later waits, and a reader slower
// than the pace does not wait at all.
int64_t MediaServer::pace_wait_us(uint64_t sent, int64_t elapsed_us) {
    if (sent <= kBurstBytes) return 0;
    const auto due_us = static_cast<int64_t>((sent - kBurstBytes) * 1000000 / kBytesPerSecond);
    return std::max<int64_t>(0, due_us - elapsed_us);
}

MediaServer::MediaServer(const MediaTokens& tokens) : impl_(std::make_unique<Impl>(tokens)) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it. Destruction blocks
// until the server thread has ended.
MediaServer::~MediaServer() = default;

// The reference points into the Impl, so it is valid only as long as the server object.
const std::string& MediaServer::origin() const { return impl_->origin; }
const std::string& MediaServer::start_error() const { return impl_->error; }

}  // namespace orvane
