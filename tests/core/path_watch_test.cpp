// Watching real folders and files: what is told, once per burst, and nothing after letting go.
#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <set>
#include <thread>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "platform/gio/path_watch.h"
#include "temp_home.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fs_testing::write_bytes;

// Records the change events. Waits are bounded only so that a broken watcher fails instead of
// hanging; nothing is asserted about how fast an event comes.
class RecordedEvents : public EventSink {
public:
    // event_ is a view, so the text passed in must outlive the recorder.
    explicit RecordedEvents(const char* event) : event_(event) {}
    // Events with another name are not stored, yet they still notify; that is harmless, since the
    // waiter checks the count again.
    std::optional<std::string> emit(std::string_view name, std::string payload) override {
        std::lock_guard lock(mutex_);
        if (name == event_) payloads_.push_back(Json::parse(payload));
        changed_.notify_all();
        return std::nullopt;
    }
    // The count is a total since construction, not a number of new events. Callers therefore take
    // the size first and wait for that size plus what they expect; a count already reached returns
    // true at once.
    bool wait_for_count(size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return payloads_.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can index it while further events are being
    // recorded.
    std::vector<Json> payloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }

private:
    const std::string_view event_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Json> payloads_;
};

class FolderWatchTest : public fs_testing::TempHomeTest {
protected:
    std::string folder(const std::string& name) {
        const std::string path = root_ + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // The monitors are made on the watch thread after watch_only returns: a folder is watched
    // once a new entry made in it is told. Each probe is a new file, told once.
    void wait_until_watched(const std::string& folder) {
        // At most 50 rounds of 200 ms, so about ten seconds before giving up. A probe made before
        // the monitor exists is lost, hence a new one in each round. probes_ is not reset between
        // calls: a reused name would only rewrite an existing file, which is no new entry.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const size_t before = events.payloads().size();
            write_bytes(folder + "/.probe-" + std::to_string(probes_++), "");
            if (events.wait_for_count(before + 1, 200ms)) return;
        }
        FAIL() << "never watched: " << folder;
    }
    // Tests take their baseline count after this returns, so that the probes' own events are not
    // mistaken for the change under test.
    void watch_and_settle(const std::vector<std::string>& folders) {
        watch.watch_only(folders, events);
        for (const std::string& f : folders) wait_until_watched(f);
    }

    // Declared before watch on purpose: members are destroyed in reverse order, so the watch goes
    // first and its sink still exists while it shuts down.
    RecordedEvents events{PathWatch::kFolders.event};
    PathWatch watch{PathWatch::kFolders};
    int probes_ = 0;
};

TEST_F(FolderWatchTest, TellsWhichFolderGainedLostOrRenamedAnEntry) {
    const std::string logs = folder("logs");
    const std::string src = folder("src");
    write_bytes(src + "/old.txt", "x");
    watch_and_settle({logs, src});

    // The cases run in order and build on each other: new.log is created and later removed, and
    // old.txt becomes renamed.txt and then moved.txt. Reordering them breaks the later ones.
    const struct {
        const char* what;
        std::function<void()> change;
        std::set<std::string> told;
    } cases[] = {
        {"a new file", [&] { write_bytes(logs + "/new.log", "x"); }, {logs}},
        {"a new folder", [&] { std::filesystem::create_directory(src + "/types"); }, {src}},
        {"a rename", [&] { std::filesystem::rename(src + "/old.txt", src + "/renamed.txt"); }, {src}},
        {"a removal", [&] { std::filesystem::remove(logs + "/new.log"); }, {logs}},
        {"a move between watched folders", [&] { std::filesystem::rename(src + "/renamed.txt", logs + "/moved.txt"); }, {logs, src}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = events.payloads().size();
        c.change();
        // One event is expected for each folder named: one for a new file, two for the move
        // between folders.
        ASSERT_TRUE(events.wait_for_count(before + c.told.size()));
        // A set, because the order in which the two folders of a move are told is not part of this
        // check.
        std::set<std::string> told;
        for (size_t i = before; i < before + c.told.size(); ++i) {
            const Json payload = events.payloads()[i];
            EXPECT_EQ(payload.size(), 1u) << payload.dump();  // the path alone
            told.insert(payload["path"].get<std::string>());
        }
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(FolderWatchTest, ABurstIsToldOnceAndContentWritesAreNotTold) {
    const std::string busy = folder("a-busy");
    const std::string marker = folder("b-marker");
    write_bytes(busy + "/app.log", "");
    watch_and_settle({busy, marker});

    size_t before = events.payloads().size();
    for (int i = 0; i < 300; ++i) write_bytes(busy + "/out-" + std::to_string(i) + ".o", "x");
    ASSERT_TRUE(events.wait_for_count(before + 1));
    // Another folder's change ends the check: a batch tells its folders in name order, so had the
    // burst been told more than a few times, those would all come before the marker's.
    std::filesystem::create_directory(marker + "/after-burst");
    ASSERT_TRUE(events.wait_for_count(before + 2));
    auto told = events.payloads();
    // The burst may be split over several batches, so events are collected until the newest one is
    // the marker's. At that point the busy folder's events before it can be counted.
    while (told.back()["path"] != marker) {
        ASSERT_TRUE(events.wait_for_count(told.size() + 1));
        told = events.payloads();
    }
    // Subtracts the events from before the burst and the marker's own: with before at 2 and 4
    // events in all, the busy folder was told once. Up to five are accepted, since a slow machine
    // may spread the burst over more than one batch.
    EXPECT_LE(told.size() - before - 1, 5u) << "300 creations in a few milliseconds";

    // Writing into a file changes no listing.
    before = told.size();
    // The file exists already, so these 50 writes change only its length, from 1 to 50 bytes, and
    // add no entry.
    for (int i = 0; i < 50; ++i) write_bytes(busy + "/app.log", std::string(i + 1, 'x'));
    std::filesystem::create_directory(marker + "/after-writes");
    ASSERT_TRUE(events.wait_for_count(before + 1));
    // The names matter here: "a-busy" sorts before "b-marker", so if the writes had been told, the
    // first new event would carry the busy folder's path.
    EXPECT_EQ(events.payloads()[before]["path"], marker);
}

TEST_F(FolderWatchTest, FoldersNoLongerNamedAreLetGo) {
    const std::string dropped = folder("a-dropped");
    const std::string kept = folder("b-kept");
    watch_and_settle({dropped, kept});
    // The second call replaces the set of folders instead of adding to it.
    watch_and_settle({kept});  // requests apply in order: once this is settled the other is gone
    const size_t before = events.payloads().size();
    // The dropped folder is changed first and also sorts first, so an event for it would take the
    // slot that is checked below.
    write_bytes(dropped + "/x", "");
    write_bytes(kept + "/y", "");
    ASSERT_TRUE(events.wait_for_count(before + 1));
    EXPECT_EQ(events.payloads()[before]["path"], kept);
}

TEST_F(FolderWatchTest, AFolderNamedByBytesThatAreNotUtf8IsToldWithThoseBytes) {
    // The byte 0xFF cannot occur in UTF-8, while a Linux file name may hold it.
    const std::string odd = folder("odd_\xFF");
    watch_and_settle({odd});
    const size_t before = events.payloads().size();
    write_bytes(odd + "/x", "");
    ASSERT_TRUE(events.wait_for_count(before + 1));
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(odd.data()), odd.size());
    // JSON text must be valid Unicode, so "path" shows the replacement character U+FFFD (EF BF BD)
    // for the odd byte. "path_base64" encodes the whole path, not just the name, and lets the
    // receiver get the exact bytes back.
    EXPECT_EQ(events.payloads()[before], Json({{"path", root_ + "/odd_\xEF\xBF\xBD"}, {"path_base64", encoded}}));
    // g_base64_encode hands ownership of its result to the caller.
    g_free(encoded);
}

TEST_F(FolderWatchTest, AFolderThatIsMissingOrNoFolderDoesNotStopTheOthers) {
    const std::string real = folder("real");
    write_bytes(root_ + "/plain-file", "");
    // The two unusable paths come first, so giving up at the first failure would leave the real
    // folder unwatched.
    watch.watch_only({root_ + "/missing", root_ + "/plain-file", real}, events);
    wait_until_watched(real);
    EXPECT_EQ(events.payloads().back()["path"], real);
}

class FileWatchTest : public fs_testing::TempHomeTest {
protected:
    // A file watch is in place once a write to the file is told.
    void wait_until_watched(const std::string& file) {
        // Waits longer per attempt than the folder version, because events for a file are held
        // apart by a minimum gap.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const size_t before = events.payloads().size();
            write_bytes(file, "probe " + std::to_string(attempt));
            if (events.wait_for_count(before + 1, 1s)) return;
        }
        FAIL() << "never watched: " << file;
    }

    RecordedEvents events{PathWatch::kFiles.event};
    PathWatch watch{PathWatch::kFiles};
};

TEST_F(FileWatchTest, AWatchedFileIsToldWhenWrittenReplacedDeletedOrBack) {
    const std::string file = root_ + "/notes.txt";
    const std::string other = root_ + "/other.txt";
    write_bytes(file, "one");
    write_bytes(other, "x");
    watch.watch_only({file}, events);
    wait_until_watched(file);

    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"rewritten", [&] { write_bytes(file, "two"); }},
        {"replaced by a rename", [&] {
             // The rename puts a different file under the watched name. The cases after it pass
             // only if the watch follows the name and not the file that was there at first.
             write_bytes(root_ + "/notes.tmp", "three");
             std::filesystem::rename(root_ + "/notes.tmp", file);
         }},
        {"deleted", [&] { std::filesystem::remove(file); }},
        {"back again", [&] { write_bytes(file, "four"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = events.payloads().size();
        // A change to a neighbour in the same folder comes before each case, so an event for it
        // would show up in the path check below.
        write_bytes(other, "not watched");
        c.change();
        ASSERT_TRUE(events.wait_for_count(before + 1));
        // One change may be told more than once, so no exact count is asked for. The size is read
        // again in each round, which also covers events that arrive during the loop.
        for (size_t i = before; i < events.payloads().size(); ++i) EXPECT_EQ(events.payloads()[i]["path"], file);
    }
}

TEST_F(FileWatchTest, AFileWrittenAllTheTimeIsToldAtMostTwiceASecond) {
    const std::string log = root_ + "/app.log";
    write_bytes(log, "");
    watch.watch_only({log}, events);
    wait_until_watched(log);
    const size_t before = events.payloads().size();
    const auto start = std::chrono::steady_clock::now();
    std::string content;
    // Writes come every 5 ms or so, far closer together than the gap, so telling each one would
    // give hundreds of events.
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        content += "line\n";
        write_bytes(log, content);
        std::this_thread::sleep_for(5ms);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(events.wait_for_count(before + 1));
    // The last burst is told after the writes end; the ones before were at least the gap apart.
    const auto gaps = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / PathWatch::kFiles.min_gap_ms;
    // The two extra allow for the event that opens the first gap and the one told after the last
    // write. With a gap of 500 ms and 1500 ms of writing, gaps is 3 and up to 5 events pass.
    EXPECT_LE(events.payloads().size() - before, static_cast<size_t>(gaps + 2));
}

}  // namespace
}  // namespace orvane
