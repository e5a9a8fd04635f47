// The canvas state store and the saved-project list, each test under its own temporary HOME.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "base/log.h"
#include "headless_child.h"
#include "storage/canvas_state.h"
#include "storage/saved_projects.h"
#include "storage/state_fields.h"
#include "storage/state_paths.h"
#include "temp_home.h"

namespace orvane {
namespace {

using fs_testing::names_in;
using fs_testing::read_bytes;
using fs_testing::set_mtime;
using fs_testing::write_bytes;

// What the system's own b3sum prints for the exact bytes of `text`.
std::string b3sum_of(const std::string& text) {
    // Inside single quotes the shell takes every character literally except the quote itself, so
    // each one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // printf %s adds no newline. With echo the newline would be hashed too and the digest would
    // not match the bare path bytes.
    FILE* pipe = ::popen(("printf %s " + quoted + " | b3sum --no-names").c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    char line[128] = {};
    // A default BLAKE3 digest is 64 hex digits, so the line with its newline fits the buffer
    // easily.
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    // If the tool is missing, the marker text ends up in the failed comparison, where it tells
    // more than an empty string.
    std::string digest = got ? line : "<no output>";
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == ' ')) digest.pop_back();
    return digest;
}

// The path is hashed exactly as given, with no normalising. This relies on blake3_hex, which the
// save-and-load tests check against b3sum.
std::string file_for(const std::string& state_dir, const std::string& project_path) {
    return state_dir + "/" + blake3_hex(project_path) + ".json";
}

// Both arguments are JSON text, not plain values: a string must bring its own quotes, and passing
// 5 gives a projectPath that is a number. An empty second argument leaves lastUsed out altogether.
// The windows member adds nested values and escaped quotes that a reader has to get past.
std::string doc(const std::string& project_path_json, const std::string& last_used_json = "") {
    std::string text = R"({"version":1,"projectPath":)" + project_path_json;
    if (!last_used_json.empty()) text += R"(,"lastUsed":)" + last_used_json;
    return text + R"(,"windows":[{"id":"w1","x":1.5,"title":"a \"quoted\" title"}]})";
}

// Collects the core's log lines while it lives.
class LogCapture {
public:
    // The temporary file has no name to clean up and disappears when it is closed.
    LogCapture() : file_(std::tmpfile()) { set_log_stream(file_); }
    ~LogCapture() {
        // The logger must let go of the stream before it is closed, or a later log line would go
        // to a closed file.
        set_log_stream(nullptr);
        std::fclose(file_);
    }
    // Returns everything captured so far, since it reads from the start each time. Reading through
    // to the end leaves the position where further log lines are appended.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        // The character is held in an int because EOF must stay distinct from the byte 0xFF.
        for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
        return out;
    }

private:
    std::FILE* file_;
};

class StoreTest : public fs_testing::TempHomeTest {
protected:
    // A failure is recorded with EXPECT because the ASSERT macros can only be used in functions
    // that return void.
    Json list_ok() {
        const Reply reply = list_saved_projects();
        EXPECT_TRUE(reply.is_ok()) << reply.error();
        return reply.value();
    }

    // The reply to a save as it crosses the bridge. Permissions do not bind the superuser: then
    // the save runs as "nobody" in a child.
    std::string save_without_privileges(const std::string& project, const std::string& state) {
        // Both branches produce the same text form, {"ok":null} or {"err":"..."}, so a test
        // compares one string whoever runs it.
        if (::geteuid() != 0) {
            const Reply r = save_canvas_state(project, state);
            return r.is_ok() ? R"({"ok":null})" : Json{{"err", r.error()}}.dump();
        }
        ::chmod(home_.c_str(), 0777);
        ::chmod((home_ + "/.pinloom").c_str(), 0777);
        // The child runs as another user and has to pass through the home folder and .pinloom to
        // reach the state folder, hence the wider modes just set. The state folder keeps the mode
        // the test gave it, which is the one being tested.
        const std::string request =
            Json{{"cmd", "save_canvas_state"}, {"args", {{"projectPath", project}, {"state", state}}}}.dump();
        const auto replies = fs_testing::run_headless({request}, {.run_as = 65534, .max_file_size_bytes = std::nullopt});
        // A child that died or answered too often gives a text such as "<0 replies>", which
        // matches no expected reply.
        return replies.size() == 1 ? replies[0] : "<" + std::to_string(replies.size()) + " replies>";
    }
};

// --- HOME ---------------------------------------------------------------------------------

TEST_F(StoreTest, WithoutHomeEveryCommandFailsAndNothingIsCreated) {
    ::unsetenv("HOME");
    // All three commands run while the list is built, before the first check, so the folder checks
    // after the loop cover the side effects of each of them.
    for (const Reply& reply : {save_canvas_state("/p", "x"), load_canvas_state("/p"), list_saved_projects()}) {
        ASSERT_FALSE(reply.is_ok());
        EXPECT_EQ(reply.error(), "environment variable not found");
    }
    EXPECT_TRUE(names_in(home_).empty());
    // The temporary root is checked as well, so a state folder created beside the home folder
    // would be noticed.
    EXPECT_EQ(names_in(root_), std::set<std::string>{"home"});
}

TEST_F(StoreTest, HomeThatIsNotUtf8IsQuotedWithItsBadBytesEscaped) {
    // The value holds one invalid byte, one double quote and one backslash. The message shows the
    // byte as \xFF, puts a backslash before the quote and doubles the backslash, all inside a pair
    // of quotes.
    const std::string bad = home_ + "/a\xFF\"b\\c";
    ::setenv("HOME", bad.c_str(), 1);
    const std::string expected =
        "environment variable was not valid unicode: \"" + home_ + "/a\\xFF\\\"b\\\\c\"";
    for (const Reply& reply : {save_canvas_state("/p", "x"), load_canvas_state("/p"), list_saved_projects()}) {
        ASSERT_FALSE(reply.is_ok());
        EXPECT_EQ(reply.error(), expected);
    }
    EXPECT_TRUE(names_in(home_).empty());
}

TEST_F(StoreTest, StateDirectoryThatCannotBeCreatedGivesTheSystemError) {
    // HOME names a plain file here, so creating anything beneath it fails with ENOTDIR, which is
    // error 20 on Linux.
    const std::string file_home = root_ + "/plain-file";
    write_bytes(file_home, "x");
    ::setenv("HOME", file_home.c_str(), 1);
    for (const Reply& reply : {save_canvas_state("/p", "x"), load_canvas_state("/p"), list_saved_projects()}) {
        ASSERT_FALSE(reply.is_ok());
        EXPECT_EQ(reply.error(), "Not a directory (os error 20)");
    }
}

TEST_F(StoreTest, HomeWithATrailingSlashAndMissingParentsStillGivesOneStateDirectory) {
    // None of these folders exist yet, so the save has to create the whole chain, and the trailing
    // slash must not change where the file lands.
    const std::string deep = root_ + "/not/yet/there/";
    ::setenv("HOME", deep.c_str(), 1);
    ASSERT_TRUE(save_canvas_state("/p", "x").is_ok());
    EXPECT_EQ(read_bytes(root_ + "/not/yet/there/.pinloom/state/" + blake3_hex("/p") + ".json"), "x");
}

// --- save and load ------------------------------------------------------------------------

struct RoundTrip {
    const char* name;
    std::string project_path;
    std::string state;
};

class SaveLoadTest : public StoreTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SaveLoadTest, StoresExactBytesUnderTheBlake3NameOfThePath) {
    const RoundTrip& c = GetParam();
    const Reply saved = save_canvas_state(c.project_path, c.state);
    ASSERT_TRUE(saved.is_ok()) << saved.error();
    // A successful save carries no data; its value is null, which crosses the bridge as
    // {"ok":null}.
    EXPECT_TRUE(saved.value().is_null());

    // The name is what the system's b3sum prints for the path bytes, and the file is the text.
    const std::string expected_file = state_dir() + "/" + b3sum_of(c.project_path) + ".json";
    // The name comes from an independent tool because other tests use blake3_hex on both sides and
    // would agree even with a wrong hash. Comparing the complete set of names also catches a
    // temporary file left behind.
    EXPECT_EQ(names_in(state_dir()), std::set<std::string>{b3sum_of(c.project_path) + ".json"});
    EXPECT_EQ(read_bytes(expected_file), c.state);

    const Reply loaded = load_canvas_state(c.project_path);
    ASSERT_TRUE(loaded.is_ok()) << loaded.error();
    // The expected value is a JSON string holding the text, not the parsed document. That is why
    // "this is not JSON {" comes back unchanged.
    EXPECT_EQ(loaded.value(), Json(c.state));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SaveLoadTest,
    ::testing::Values(RoundTrip{"compact_json", "/home/me/proj", doc(R"("/home/me/proj")", "1700000000000")},
                      RoundTrip{"not_json", "/home/me/proj", "this is not JSON {"},
                      RoundTrip{"empty", "/x", ""},
                      RoundTrip{"newlines_and_unicode", "/srv/caf\xC3\xA9 \xE2\x9C\x93", "line1\r\nl\xC3\xA9ne2\n"},
                      RoundTrip{"backslash_path", "C:\\Users\\me\\proj", "{}"},
                      RoundTrip{"empty_path", "", "{}"},
                      RoundTrip{"large", "/big", std::string(300000, 'q')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, LoadOfANeverSavedProjectIsNullAndLeavesAnEmptyStateDirectory) {
    const Reply reply = load_canvas_state("/never/saved");
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    // Null means never saved. A project saved with an empty document loads as an empty string
    // instead, as the "empty" round trip shows.
    EXPECT_TRUE(reply.value().is_null());
    ASSERT_TRUE(std::filesystem::is_directory(state_dir()));
    EXPECT_TRUE(names_in(state_dir()).empty());
}

TEST_F(StoreTest, SaveOverwritesWithAShorterDocumentCompletely) {
    // Writing 5 bytes over 5000 without truncating would leave 4995 old bytes at the end, which
    // the load below would return.
    ASSERT_TRUE(save_canvas_state("/p", std::string(5000, 'a')).is_ok());
    ASSERT_TRUE(save_canvas_state("/p", "short").is_ok());
    EXPECT_EQ(load_canvas_state("/p").value(), Json("short"));
    EXPECT_EQ(names_in(state_dir()).size(), 1u);
}

TEST_F(StoreTest, LoadFailsOnContentThatIsNotUtf8OrOnAStateFileThatIsAFolder) {
    ASSERT_TRUE(std::filesystem::create_directories(state_dir()));
    write_bytes(file_for(state_dir(), "/bad"), "ok \xFF no");
    // A folder under the state file's name can be opened for reading, but reading from it fails
    // with EISDIR, error 21.
    std::filesystem::create_directory(file_for(state_dir(), "/dir"));

    const Reply bad = load_canvas_state("/bad");
    ASSERT_FALSE(bad.is_ok());
    EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
    const Reply dir = load_canvas_state("/dir");
    ASSERT_FALSE(dir.is_ok());
    EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
}

TEST_F(StoreTest, PathsThatDifferOnlyByATrailingSlashHaveTwoFilesAndTwoRecordsNamedApp) {
    ASSERT_TRUE(save_canvas_state("C:/work/app", doc(R"("C:/work/app")", "10")).is_ok());
    ASSERT_TRUE(save_canvas_state("C:/work/app/", doc(R"("C:/work/app/")", "20")).is_ok());
    EXPECT_EQ(names_in(state_dir()).size(), 2u);
    // The name is the last path component once trailing slashes are dropped, so both records are
    // called app. The path itself is listed as stored, and that alone tells them apart.
    EXPECT_EQ(list_ok(), Json::parse(R"([{"path":"C:/work/app/","name":"app","last_used":20},
                                           {"path":"C:/work/app","name":"app","last_used":10}])"));
}

// --- listing ------------------------------------------------------------------------------

struct StateFile {
    std::string file_name;
    std::string content;
    // Given to every file that sets no time of its own, so a record falling back to the
    // modification time has a predictable last_used.
    long long mtime_seconds = 1600000000;
};

// The files are written as they stand, names included, without going through a save. That allows
// names and contents a save would not produce.
struct ListCase {
    const char* name;
    std::vector<StateFile> files;
    const char* expected;  // the reply as JSON; records with equal last_used must not occur twice
};

// Cases add small offsets to this base so that records falling back to file times get distinct
// values and a definite order.
constexpr long long kMtime = 1600000000;

// lastUsed is taken only when written as an integer that fits 64 signed bits: 1e3 falls back to
// the file time although it equals 1000, and so does 9223372036854775808, one above the maximum.
// Values are compared as plain numbers without unit conversion, so 1700000000123 sorts above
// 1600000007. A file time before the epoch counts as 0, which still sorts above a stored -1.
const ListCase kListCases[] = {
    {"empty_directory", {}, "[]"},
    {"sorted_by_last_used_descending",
     {{"a.json", doc(R"("/p/a")", "100")}, {"b.json", doc(R"("/p/b")", "300")}, {"c.json", doc(R"("/p/c")", "200")}},
     R"([{"path":"/p/b","name":"b","last_used":300},{"path":"/p/c","name":"c","last_used":200},
         {"path":"/p/a","name":"a","last_used":100}])"},
    {"text_that_is_not_json_is_skipped",
     {{"bad.json", "not json"}, {"trail.json", doc(R"("/t")", "1") + " x"}, {"good.json", doc(R"("/g")", "5")}},
     R"([{"path":"/g","name":"g","last_used":5}])"},
    {"fraction_or_missing_last_used_falls_back_to_mtime_seconds",
     {{"ms.json", doc(R"("/ms")", "1700000000123")},
      {"frac.json", doc(R"("/frac")", "1.5"), kMtime + 7},
      {"none.json", doc(R"("/none")"), kMtime}},
     R"([{"path":"/ms","name":"ms","last_used":1700000000123},
         {"path":"/frac","name":"frac","last_used":1600000007},
         {"path":"/none","name":"none","last_used":1600000000}])"},
    {"last_used_kinds_that_fall_back",
     {{"exp.json", doc(R"("/exp")", "1e3"), kMtime + 1},
      {"big.json", doc(R"("/big")", "9223372036854775808"), kMtime + 2},
      {"str.json", doc(R"("/str")", R"("99")"), kMtime + 3},
      {"null.json", doc(R"("/null")", "null"), kMtime + 4}},
     R"([{"path":"/null","name":"null","last_used":1600000004},{"path":"/str","name":"str","last_used":1600000003},
         {"path":"/big","name":"big","last_used":1600000002},{"path":"/exp","name":"exp","last_used":1600000001}])"},
    {"last_used_kinds_that_are_kept",
     {{"max.json", doc(R"("/max")", "9223372036854775807")}, {"neg.json", doc(R"("/neg")", "-5")}},
     R"([{"path":"/max","name":"max","last_used":9223372036854775807},{"path":"/neg","name":"neg","last_used":-5}])"},
    {"modified_before_the_epoch_falls_back_to_zero",
     {{"old.json", doc(R"("/old")"), -100}, {"neg.json", doc(R"("/neg")", "-1")}},
     R"([{"path":"/old","name":"old","last_used":0},{"path":"/neg","name":"neg","last_used":-1}])"},
    {"names_use_slash_only",
     {{"1.json", doc(R"("/home/me/proj/")", "4")},
      {"2.json", doc(R"("C:\\Users\\me\\proj")", "3")},
      {"3.json", doc(R"("/")", "2")},
      {"4.json", doc(R"("///")", "1")}},
     R"([{"path":"/home/me/proj/","name":"proj","last_used":4},
         {"path":"C:\\Users\\me\\proj","name":"C:\\Users\\me\\proj","last_used":3},
         {"path":"/","name":"","last_used":2},{"path":"///","name":"","last_used":1}])"},
    {"project_path_missing_empty_or_not_a_string_is_skipped",
     {{"empty.json", doc(R"("")", "1")}, {"num.json", doc("5", "1")}, {"none.json", R"({"lastUsed":1})"},
      {"array.json", R"([{"projectPath":"/x"}])"}, {"ok.json", doc(R"("/ok")", "1")}},
     R"([{"path":"/ok","name":"ok","last_used":1}])"},
    {"escapes_in_the_path_are_decoded",
     {{"e.json", R"({"project\u0050ath":"/a\u00e9\ud83d\ude00/b\"q","lastUsed":1})"}},
     "[{\"path\":\"/a\xC3\xA9\xF0\x9F\x98\x80/b\\\"q\",\"name\":\"b\\\"q\",\"last_used\":1}]"},
    {"one_record_per_path_with_the_greatest_last_used",
     {{"five.json", doc(R"("/same")", "5")}, {"seven.json", doc(R"("/same")", "7")}, {"six.json", doc(R"("/same")", "6")}},
     R"([{"path":"/same","name":"same","last_used":7}])"},
    {"only_the_json_extension_counts",
     {{".json", doc(R"("/dot")", "1")}, {"x.JSON", doc(R"("/upper")", "2")}, {"x.json.bak", doc(R"("/bak")", "3")},
      {"noext", doc(R"("/noext")", "4")}, {".abc.json.tmp-0123456789ab", doc(R"("/tmp")", "5")},
      {"..json", doc(R"("/dotdot")", "6")}},
     R"([{"path":"/dotdot","name":"dotdot","last_used":6}])"},
    {"a_copied_file_is_listed_whatever_its_name",
     {{"copy-of-state.json", doc(R"("/copied")", "9")}},
     R"([{"path":"/copied","name":"copied","last_used":9}])"},
};

// The extension cases follow std::filesystem: ".json" is a file name without an extension and is
// ignored, while "..json" has the extension .json and is listed. The match is case-sensitive, so
// x.JSON is left out.
class ListTest : public StoreTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, ListsTheStateFiles) {
    const ListCase& c = GetParam();
    // create_directories returns true only if it created something, so this also shows that the
    // fixture started without a state folder.
    ASSERT_TRUE(std::filesystem::create_directories(state_dir()));
    for (const StateFile& f : c.files) {
        write_bytes(state_dir() + "/" + f.file_name, f.content);
        // The time is set after the content because writing would replace it with the current
        // time.
        set_mtime(state_dir() + "/" + f.file_name, f.mtime_seconds);
    }
    // Arrays compare element by element, so this checks the sort order as well as the records.
    EXPECT_EQ(list_ok(), Json::parse(c.expected));
}

INSTANTIATE_TEST_SUITE_P(StateFiles, ListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ListingCreatesTheStateDirectory) {
    EXPECT_EQ(list_ok(), Json::array());
    EXPECT_TRUE(std::filesystem::is_directory(state_dir()));
}

TEST_F(StoreTest, AnEntryThatCannotBeReadAsTextIsSkippedWithALogLineNamingIt) {
    struct Case {
        const char* what;
        // Creates the unreadable entry at the path it is given. An ASSERT inside one of these
        // functions leaves only that function, not the test.
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"folder named x.json", [](const std::string& p) { std::filesystem::create_directory(p); },
         "Is a directory (os error 21)"},
        {"bytes that are not UTF-8", [](const std::string& p) { write_bytes(p, "{\"projectPath\":\"/\xC0\"}"); },
         "stream did not contain valid UTF-8"},
        {"dangling link", [](const std::string& p) { std::filesystem::create_symlink("/nonexistent/target", p); },
         "No such file or directory (os error 2)"},
        // Opening it for reading would wait for a writer forever.
        {"FIFO named x.json", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; otherwise the x.json of the previous case would
        // be in the way.
        std::filesystem::remove_all(state_dir());
        ASSERT_TRUE(std::filesystem::create_directories(state_dir()));
        write_bytes(state_dir() + "/good.json", doc(R"("/good")", "1"));
        std::filesystem::create_directory(state_dir() + "/subfolder");  // no extension: never read
        c.make(state_dir() + "/x.json");
        // Capturing starts after the files are set up, so the log holds just what the listing
        // writes. The exact comparison below therefore also shows that neither good.json nor the
        // subfolder caused a line.
        LogCapture log;
        EXPECT_EQ(list_ok(), Json::parse(R"([{"path":"/good","name":"good","last_used":1}])"));
        EXPECT_EQ(log.text(), "skipped state file " + state_dir() + "/x.json: " + c.reason + "\n");
    }
}

TEST_F(StoreTest, LoadRefusesAStateFileThatIsAFifoWithoutWaitingForAWriter) {
    ASSERT_TRUE(std::filesystem::create_directories(state_dir()));
    // A blocking open of a FIFO would hang the test instead of failing it, so the file type has to
    // be checked without waiting.
    ASSERT_EQ(::mkfifo(file_for(state_dir(), "/fifo").c_str(), 0600), 0);
    const Reply reply = load_canvas_state("/fifo");
    ASSERT_FALSE(reply.is_ok());
    EXPECT_EQ(reply.error(), "not a regular file");
}

// --- saving through a link ---------------------------------------------------------------

// A state file kept elsewhere (a dotfiles folder, say) and linked into the state folder: a save
// replaces the file the link leads to, beside it, and the link stays a link.
TEST_F(StoreTest, ASaveThroughALinkedStateFileReplacesTheTargetAndKeepsTheLink) {
    const std::string kept = root_ + "/kept";
    const struct {
        const char* name;
        // The word "state" stands for the state file's own path, which is known only after the
        // table; other link names are used as written. Relative targets are resolved from the
        // folder holding the link: from home/.pinloom/state, three steps up is the temporary root,
        // so ../../../kept/r.json is the file r.json in kept.
        std::vector<std::pair<std::string, std::string>> links;  // link, where it points (as written)
        std::string target;                                       // the file that holds the document
    } cases[] = {
        {"absolute link", {{"state", kept + "/a.json"}}, kept + "/a.json"},
        {"relative link", {{"state", "../../../kept/r.json"}}, kept + "/r.json"},
        {"chain of links", {{"state", kept + "/hop"}, {kept + "/hop", "c.json"}}, kept + "/c.json"},
        {"dangling link", {{"state", kept + "/new.json"}}, kept + "/new.json"},
    };
    const std::string state_file = file_for(state_dir(), "/proj");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(kept);
        std::filesystem::remove_all(state_dir());
        ASSERT_TRUE(std::filesystem::create_directories(kept));
        ASSERT_TRUE(std::filesystem::create_directories(state_dir()));
        // The dangling case has no target file, so the save has to create it where the link
        // points.
        if (std::string(c.name) != "dangling link") write_bytes(c.target, "old");
        for (const auto& [link, points_to] : c.links) {
            std::filesystem::create_symlink(points_to, link == "state" ? state_file : link);
        }

        ASSERT_TRUE(save_canvas_state("/proj", "new").is_ok());
        EXPECT_TRUE(std::filesystem::is_symlink(state_file));
        EXPECT_EQ(read_bytes(c.target), "new");
        EXPECT_EQ(load_canvas_state("/proj").value(), Json("new"));
        // Neither folder may keep a temporary file. The state folder can be compared as a whole,
        // but kept may also hold the intermediate link, so there only the names are searched.
        EXPECT_EQ(names_in(state_dir()), std::set<std::string>{blake3_hex("/proj") + ".json"});
        for (const std::string& name : names_in(kept)) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

// --- what a failed or interrupted save leaves behind --------------------------------------

TEST_F(StoreTest, DebrisOfASaveInterruptedBeforeItsRenameIsNeitherLoadedNorListed) {
    const std::string previous = doc(R"("/proj")", "100");
    ASSERT_TRUE(save_canvas_state("/proj", previous).is_ok());
    // What a crash between writing the new document and renaming it over the old one leaves.
    const std::string debris = state_dir() + "/." + blake3_hex("/proj") + ".json.tmp-0123456789ab";
    // The debris has a valid document, a different path and a higher lastUsed, so reading it by
    // mistake would change both the load and the listing.
    write_bytes(debris, doc(R"("/proj-from-debris")", "999"));

    EXPECT_EQ(load_canvas_state("/proj").value(), Json(previous));
    EXPECT_EQ(list_ok(), Json::parse(R"([{"path":"/proj","name":"proj","last_used":100}])"));

    // The next save replaces the state file and leaves the old debris alone.
    ASSERT_TRUE(save_canvas_state("/proj", doc(R"("/proj")", "200")).is_ok());
    // The two names are the state file and the debris. The debris was written moments ago and is
    // under the one-minute age at which it would be removed.
    EXPECT_EQ(names_in(state_dir()).size(), 2u);
    EXPECT_EQ(list_ok(), Json::parse(R"([{"path":"/proj","name":"proj","last_used":200}])"));
}

// Temporary files of saves killed before their rename are removed once a minute has passed,
// when the folder is next listed or saved into; anything else is left alone.
TEST_F(StoreTest, TemporaryFilesOfKilledSavesGoWhenTheFolderIsNextListedOrSavedInto) {
    const std::string hash = blake3_hex("/proj");
    // A name qualifies only with the leading dot, a state file name, ".tmp-" and exactly twelve
    // lower-case hex digits; the 120-second entries each break one part of that and stay. Ages of
    // 120 and 30 seconds lie well to either side of the one-minute limit, so a slow run does not
    // change the outcome.
    const struct {
        std::string name;
        long long age_seconds;
        bool removed;
    } entries[] = {
        {"." + hash + ".json.tmp-0123456789ab", 120, true},
        {"." + hash + ".json.tmp-fedcba987654", 30, false},
        {"." + hash + ".json.tmp-aaaaaaaaaaaa", 0, false},
        {hash + ".json.tmp-0123456789ab", 120, false},
        {"." + hash + ".json.tmp-0123456789AB", 120, false},
        {"." + hash + ".json.tmp-0123456789a", 120, false},
        {"." + hash + ".json.tmp-0123456789abc", 120, false},
        {"." + hash + ".json.bak", 120, false},
        {".tmp-0123456789ab", 120, false},
    };
    const struct {
        const char* name;
        // The second trigger saves a different project, which shows that cleaning covers the whole
        // folder and not just leftovers of the project being saved.
        std::function<bool()> touch_folder;
    } triggers[] = {
        {"listing", [&] { return list_saved_projects().is_ok(); }},
        {"saving another project", [&] { return save_canvas_state("/other", doc(R"("/other")")).is_ok(); }},
    };
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        // The first trigger removes the old file, so the folder is rebuilt to give the second one
        // the same start.
        std::filesystem::remove_all(state_dir());
        ASSERT_TRUE(save_canvas_state("/proj", doc(R"("/proj")", "100")).is_ok());
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
        for (const auto& entry : entries) {
            write_bytes(state_dir() + "/" + entry.name, "debris");
            set_mtime(state_dir() + "/" + entry.name, now - entry.age_seconds);
        }
        // This folder has a matching name and is old enough, so only its type keeps it from being
        // removed.
        const std::string old_folder = state_dir() + "/." + hash + ".json.tmp-bbbbbbbbbbbb";
        std::filesystem::create_directories(old_folder);
        set_mtime(old_folder, now - 120);

        ASSERT_TRUE(trigger.touch_folder());
        const std::set<std::string> left = names_in(state_dir());
        // The message names the entry because one loop checks both those that must go and those
        // that must stay.
        for (const auto& entry : entries) EXPECT_EQ(!left.contains(entry.name), entry.removed) << entry.name;
        EXPECT_TRUE(left.contains(hash + ".json"));
        EXPECT_TRUE(left.contains("." + hash + ".json.tmp-bbbbbbbbbbbb")) << "a folder is not a temporary file";
    }
}

TEST_F(StoreTest, AProcessKilledAtAnyMomentOfItsSavesLeavesTheLastCompleteDocumentOrANewerOne) {
    // Each version is big enough that a write takes a while, and tells its number.
    const auto version = [](int n) {
        // The padding is one mebibyte of a single letter chosen by n. Letters repeat after 26
        // versions, but lastUsed still differs, so no two versions have the same text.
        return R"({"projectPath":"/proj","lastUsed":)" + std::to_string(n) + R"(,"pad":")" +
               std::string(1 << 20, static_cast<char>('a' + n % 26)) + R"("})";
    };
    ASSERT_TRUE(save_canvas_state("/proj", version(0)).is_ok());
    const std::string file = file_for(state_dir(), "/proj");
    // A fixed seed repeats the same delays on every run, although the exact moment of the kill
    // still depends on scheduling.
    std::mt19937 random(20261215);
    int newest = 0;
    for (int round = 0; round < 25; ++round) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            // The child never leaves this loop, so it cannot return into the test framework and
            // run the remaining tests a second time. Its numbering continues from the newest
            // version the parent has seen.
            for (int n = newest + 1;; ++n) save_canvas_state("/proj", version(n));
        }
        // Waits between 0 and 39999 microseconds, so kills can land before the first rename,
        // during a write or between saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        ::kill(saver, SIGKILL);
        // Once the child has been reaped nothing writes to the file any more, so the reads below
        // see a settled state.
        ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);

        const std::string text = read_bytes(file);
        // With exceptions turned off, broken text gives a discarded value, which the next check
        // can report with its round and size.
        const Json parsed = Json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": " << text.size() << " bytes that are not JSON";
        const int n = parsed.value("lastUsed", -1);
        // Equal is allowed: a child killed before its first rename leaves the version of the round
        // before.
        EXPECT_GE(n, newest) << "round " << round << ": an older document came back";
        // Valid JSON is not enough. The full comparison also catches a document whose number
        // belongs to one version and whose padding belongs to another.
        EXPECT_EQ(text, version(n)) << "round " << round;
        EXPECT_EQ(load_canvas_state("/proj").value(), Json(text));
        newest = n;
    }
}

TEST_F(StoreTest, ASaveWhoseRenameFailsRemovesItsTemporaryFile) {
    // A non-empty folder where the state file belongs: the final rename is refused.
    const std::string target = file_for(state_dir(), "/proj");
    // A plain file cannot be renamed over a folder; the system answers EISDIR. By then the new
    // document has already been written under its temporary name, which is what has to be cleaned
    // up.
    ASSERT_TRUE(std::filesystem::create_directories(target));
    write_bytes(target + "/keep", "kept");

    const Reply reply = save_canvas_state("/proj", doc(R"("/proj")", "1"));
    ASSERT_FALSE(reply.is_ok());
    EXPECT_EQ(reply.error(), "Is a directory (os error 21)");
    EXPECT_EQ(names_in(state_dir()), std::set<std::string>{blake3_hex("/proj") + ".json"});
    EXPECT_EQ(read_bytes(target + "/keep"), "kept");
}

TEST_F(StoreTest, ASaveThatRunsOutOfSpaceMidWriteKeepsThePreviousDocument) {
    const std::string previous = doc(R"("/proj")", "100");
    ASSERT_TRUE(save_canvas_state("/proj", previous).is_ok());
    // The document is far larger than the 4096 bytes the child may write to a file, so it cannot
    // be stored whole. The limit applies to the child and leaves the files this test writes alone.
    const std::string bigger(100000, 'n');
    // A file-size limit makes the write fail part-way, as a full disk would.
    const auto replies = fs_testing::run_headless(
        {Json{{"cmd", "save_canvas_state"}, {"args", {{"projectPath", "/proj"}, {"state", bigger}}}}.dump()},
        {.run_as = std::nullopt, .max_file_size_bytes = 4096});
    ASSERT_EQ(replies.size(), 1u);
    // By default, crossing the limit raises SIGXFSZ, which ends the process; getting a reply shows
    // that the failure arrived as an ordinary write error, EFBIG. The j delimiter is needed
    // because the text contains a parenthesis followed by a quote, which would end a plain raw
    // string.
    EXPECT_EQ(replies[0], R"j({"err":"File too large (os error 27)"})j");
    EXPECT_EQ(names_in(state_dir()), std::set<std::string>{blake3_hex("/proj") + ".json"});
    EXPECT_EQ(load_canvas_state("/proj").value(), Json(previous));
}

TEST_F(StoreTest, ASaveIntoAnUnwritableStateDirectoryFailsAndKeepsTheOldFile) {
    const std::string previous = doc(R"("/proj")", "100");
    ASSERT_TRUE(save_canvas_state("/proj", previous).is_ok());
    // Mode 0555 lets the folder be listed and entered but allows no new names in it, so the
    // temporary file cannot be created.
    ASSERT_EQ(::chmod(state_dir().c_str(), 0555), 0);
    EXPECT_EQ(save_without_privileges("/proj", "new"), R"j({"err":"Permission denied (os error 13)"})j");
    EXPECT_EQ(read_bytes(file_for(state_dir(), "/proj")), previous);
    EXPECT_EQ(names_in(state_dir()).size(), 1u);
}

// A folder that can be written but not opened for reading takes the new file, but cannot be
// flushed: the save says so, since its rename may not outlive a power cut.
TEST_F(StoreTest, ASaveWhoseFolderCannotBeFlushedIsReportedWithTheNewFileInPlace) {
    ASSERT_TRUE(save_canvas_state("/proj", doc(R"("/proj")", "100")).is_ok());
    // Mode 0333 permits creating and renaming files, but opening the folder itself needs read
    // permission, and a flush needs it open. The failure therefore comes after the rename.
    ASSERT_EQ(::chmod(state_dir().c_str(), 0333), 0);
    EXPECT_EQ(save_without_privileges("/proj", "new"), R"j({"err":"Permission denied (os error 13)"})j");
    // Read permission has to come back before the folder can be listed below.
    ASSERT_EQ(::chmod(state_dir().c_str(), 0755), 0);
    // An error reply does not always mean the old document is still there: here the new one is
    // already in place, unlike in the tests where the write or the rename fails.
    EXPECT_EQ(read_bytes(file_for(state_dir(), "/proj")), "new");
    EXPECT_EQ(names_in(state_dir()).size(), 1u) << "no temporary file is left";
}

// --- the field scanner on its own ---------------------------------------------------------

struct FieldsCase {
    // The two optional members are compared only when is_json is true. There, nullopt means the
    // member is missing or of an unusable kind, which does not make the text invalid.
    std::string text;
    bool is_json;
    std::optional<std::string> project_path;
    std::optional<int64_t> last_used;
};

// The last duplicate wins even when it is unusable: lastUsed 1 followed by 2.0 gives no value, not
// 1. Members inside nested objects are ignored. Raw control characters in strings are refused,
// also when sixteen ordinary bytes come first.
TEST(StateFields, AcceptsOnlyJsonAndPicksTheTwoTopLevelMembers) {
    // A number too large for a double makes the whole text invalid, while one too small is
    // accepted. The exponent counts together with the digits: 1 with 400 zeros and e-50 is 1e350
    // and refused, but with e-100 it is 1e300 and accepted. Likewise 0. with 400 zeros, then
    // 1e500, is 1e99 and fine.
    const FieldsCase cases[] = {
        {R"({"projectPath":"/a","lastUsed":5})", true, "/a", 5},
        {" \t\r\n{ \"projectPath\" : \"/a\" , \"lastUsed\" : -0 } \n", true, "/a", 0},
        {R"({"projectPath":"/a","projectPath":"/b","lastUsed":1,"lastUsed":2.0})", true, "/b", std::nullopt},
        {R"({"nested":{"projectPath":"/inner","lastUsed":3},"list":[1,[2,{"a":null}],true,false]})", true,
         std::nullopt, std::nullopt},
        {R"({"lastUsed":-9223372036854775808})", true, std::nullopt, INT64_MIN},
        {R"({"lastUsed":-9223372036854775809})", true, std::nullopt, std::nullopt},
        {R"({"lastUsed":12E+2,"x":1e-7})", true, std::nullopt, std::nullopt},
        {"{\"long\":\"0123456789abcdef caf\xC3\xA9 \\\"quoted\\\" more text\\\\\",\"projectPath\":\"/0123456789/abcdefgh\"}",
         true, "/0123456789/abcdefgh", std::nullopt},
        {"{\"long\":\"0123456789abcdef\n0123456789\"}", false, std::nullopt, std::nullopt},
        {"[]", true, std::nullopt, std::nullopt},
        {"\"text\"", true, std::nullopt, std::nullopt},
        {"", false, std::nullopt, std::nullopt},
        {"{", false, std::nullopt, std::nullopt},
        {R"({"a":1,})", false, std::nullopt, std::nullopt},
        {R"({"a":[1,]})", false, std::nullopt, std::nullopt},
        {R"({"a":01})", false, std::nullopt, std::nullopt},
        {R"({"a":1.})", false, std::nullopt, std::nullopt},
        {R"({"a":-})", false, std::nullopt, std::nullopt},
        {R"({"a":1e999})", false, std::nullopt, std::nullopt},
        {R"({"a":-1.5e400})", false, std::nullopt, std::nullopt},
        {R"({"a":1e-400,"b":-2.5E-999})", true, std::nullopt, std::nullopt},
        {"{\"a\":1" + std::string(400, '0') + "}", false, std::nullopt, std::nullopt},
        {"{\"a\":1" + std::string(400, '0') + "e-50}", false, std::nullopt, std::nullopt},
        {"{\"a\":1" + std::string(400, '0') + "e-100}", true, std::nullopt, std::nullopt},
        {"{\"a\":0." + std::string(400, '0') + "1}", true, std::nullopt, std::nullopt},
        {"{\"a\":0." + std::string(400, '0') + "1e500}", true, std::nullopt, std::nullopt},
        {R"({"a":tru})", false, std::nullopt, std::nullopt},
        {R"({"a":"\x"})", false, std::nullopt, std::nullopt},
        {R"({"a":"\ud800"})", false, std::nullopt, std::nullopt},
        {R"({"a":"\udc00"})", false, std::nullopt, std::nullopt},
        {"{\"a\":\"tab\there\"}", false, std::nullopt, std::nullopt},
        {R"({"projectPath":"/a"} {})", false, std::nullopt, std::nullopt},
        {R"({"projectPath":"/a" "lastUsed":1})", false, std::nullopt, std::nullopt},
        {R"({'projectPath':'/a'})", false, std::nullopt, std::nullopt},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fields = read_state_fields(c.text);
        ASSERT_EQ(fields.has_value(), c.is_json);
        // The scanner must agree with a full JSON parser on what is JSON.
        EXPECT_EQ(!Json::parse(c.text, nullptr, false).is_discarded(), c.is_json);
        // Text that is not JSON yields no fields to compare; the ASSERT above has already
        // confirmed that this was expected.
        if (!fields) continue;
        EXPECT_EQ(fields->project_path, c.project_path);
        EXPECT_EQ(fields->last_used, c.last_used);
    }
}

// Numbers read the same whatever decimal separator the locale has.
TEST(StateFields, NumbersAreReadTheSameUnderADecimalCommaLocale) {
    // Only the numeric category is taken from the German locale.
    const locale_t comma = ::newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (comma == static_cast<locale_t>(0)) GTEST_SKIP() << "no de_DE.UTF-8 locale; scripts/install-deps.sh makes one";
    // Without this check the test would prove nothing if the locale used a point after all.
    ASSERT_STREQ(::nl_langinfo_l(RADIXCHAR, comma), ",");
    // uselocale changes only the calling thread. The previous locale must be put back before the
    // new one is freed, since a locale in use may not be freed.
    const locale_t previous = ::uselocale(comma);
    const struct {
        const char* text;
        bool is_json;
    } cases[] = {
        {R"({"projectPath":"/a","a":1.5e400})", false},
        {R"({"projectPath":"/a","a":-2.5e309})", false},
        {R"({"projectPath":"/a","a":1.5e-400})", true},
        {R"({"projectPath":"/a","a":2.5e3})", true},
    };
    // A locale-aware conversion would stop at the point and read 1.5e400 as 1, a finite number,
    // and so accept it. EXPECT is used so that a mismatch does not skip restoring the locale
    // below.
    for (const auto& c : cases) EXPECT_EQ(read_state_fields(c.text).has_value(), c.is_json) << c.text;
    ::uselocale(previous);
    ::freelocale(comma);
}

TEST(StateFields, ANulByteIsNeverJsonEvenWhereAParserWouldStopAtIt) {
    // nlohmann's parser takes NUL for the end of its input; a file with one is still no JSON.
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length; a plain C string would end at the first NUL and hide
    // the bytes being tested. The NUL comes after a number, after a complete object and inside a
    // string.
    for (const std::string_view text : {"1\0junk"sv, "{\"projectPath\":\"/a\"}\0"sv, "{\"projectPath\":\"/a\0b\"}"sv}) {
        // The text is printed in escaped form so that the NUL is visible in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_FALSE(read_state_fields(text).has_value());
    }
}

// --- through the headless driver ----------------------------------------------------------

TEST_F(StoreTest, RepliesCrossTheBridgeAsPlainJson) {
    // The four requests build on each other: the first load finds nothing, and the second load and
    // the listing see what the save in between has stored.
    const auto replies = fs_testing::run_headless({
        R"({"cmd":"load_canvas_state","args":{"projectPath":"/home/me/proj"}})",
        R"({"cmd":"save_canvas_state","args":{"projectPath":"/home/me/proj","state":"{\"projectPath\":\"/home/me/proj\",\"lastUsed\":42}"}})",
        R"({"cmd":"load_canvas_state","args":{"projectPath":"/home/me/proj"}})",
        R"({"cmd":"list_saved_projects","args":{}})",
    });
    // The loaded state is a JSON string with its inner quotes escaped, while the listing is a real
    // array. Its 42 was read out of the saved text.
    EXPECT_EQ(replies, (std::vector<std::string>{
                           R"({"ok":null})",
                           R"({"ok":null})",
                           R"({"ok":"{\"projectPath\":\"/home/me/proj\",\"lastUsed\":42}"})",
                           R"({"ok":[{"path":"/home/me/proj","name":"proj","last_used":42}]})",
                       }));
    ::unsetenv("HOME");
    // This child starts without HOME, and the failure comes back as an err reply just as in a
    // direct call. The request also leaves out args, which the listing does not need.
    EXPECT_EQ(fs_testing::run_headless({R"({"cmd":"list_saved_projects"})"}),
              std::vector<std::string>{R"({"err":"environment variable not found"})"});
}

}  // namespace
}  // namespace orvane
