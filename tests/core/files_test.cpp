// Directory listing, file preview reads and the default root, on temporary folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "app/command_table.h"
#include "base/text.h"
#include "files/file_commands.h"
#include "sessions/session_state.h"
#include "files/preview_read.h"
#include "platform/posix/unique_fd.h"
#include "headless_child.h"
#include "temp_home.h"

namespace orvane {
namespace {

using fs_testing::set_mtime;
using fs_testing::write_bytes;

// Each test builds a small tree under a temporary root and checks what the file commands return
// for it: listings, text and Base64 reads, and the default root. Most call the command functions
// directly; some go through dispatch_command or the headless driver, where argument names and the
// exact JSON matter. Several tests change the working directory or HOME, which belong to the whole
// process. Expected errors are compared as full messages, so their wording is part of what is
// tested.
class FilesTest : public fs_testing::TempHomeTest {
protected:
    std::string dir() const { return root_ + "/d"; }

    // Creates dir() as well when needed. The assertion fails if the folder already exists, so each
    // name can be made once per test.
    void make_dir(const std::string& name) { ASSERT_TRUE(std::filesystem::create_directories(dir() + "/" + name)); }
    void make_file(const std::string& name, const std::string& bytes = "") {
        std::filesystem::create_directories(dir());
        write_bytes(dir() + "/" + name, bytes);
    }

    // A failed listing is recorded as a test failure and gives an empty array, so the caller can
    // go on without reading a value that is not there.
    Json list_ok(const std::string& path) {
        const Reply reply = list_dir(path);
        EXPECT_TRUE(reply.is_ok()) << reply.error();
        return reply.is_ok() ? reply.value() : Json::array();
    }
    std::vector<std::string> listed_names(const std::string& path) {
        std::vector<std::string> names;
        for (const Json& entry : list_ok(path)) names.push_back(entry["name"].get<std::string>());
        return names;
    }
    // The pointer leads into `listing`, which must outlive it; nullptr when no entry has that
    // name.
    const Json* entry_named(const Json& listing, const std::string& name) {
        for (const Json& entry : listing) if (entry["name"] == name) return &entry;
        return nullptr;
    }
};

// --- list_dir ordering --------------------------------------------------------------------

struct OrderCase {
    // Used as the test's suffix, so it is limited to letters, digits and underscores.
    const char* name;
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    std::vector<std::string> expected;
};

// Names compare by the bytes of their lower-case form. "a.b" precedes "ab" because '.' is 2E and
// 'b' is 62. "_a" (5F) precedes "B2" only because that is compared as "b2" (62); as written, 'B'
// is 42 and would come first. In the same way Ⓑ would sort before ⓐ if it were not lowered to ⓑ.
const OrderCase kOrderCases[] = {
    {"folders_first_then_case_insensitive", {"src", "Lib"}, {"b.txt", "A.txt"}, {"Lib", "src", "A.txt", "b.txt"}},
    {"a_prefix_comes_first", {}, {"ab", "A", "a.b"}, {"A", "a.b", "ab"}},
    {"hidden_entries_are_listed", {".git"}, {".env", "Z"}, {".git", ".env", "Z"}},
    {"non_ascii_by_lower_case_utf8_bytes",
     {},
     {"\xC3\x89t\xC3\xA9", "\xC3\xA0", "z", "\xC3\x84x"},    // Été, à, z, Äx
     {"z", "\xC3\xA0", "\xC3\x84x", "\xC3\x89t\xC3\xA9"}},  // z < à (C3 A0) < äx (C3 A4) < été (C3 A9)
    {"digits_and_punctuation_before_letters", {}, {"b", "_a", "1", "B2"}, {"1", "_a", "b", "B2"}},
    // Unicode's lower-case form, not a simpler one: circled letters and Roman numerals have
    // lower-case forms, and a capital sigma that does not end a word lowers to σ (after ς).
    {"unicode_lower_case_form",
     {},
     {"ⓐ.txt", "Ⓑ.txt", "ⅰ.txt", "Ⅱ.txt", "ςa.txt", "Σ.txt"},
     {"ςa.txt", "Σ.txt", "ⅰ.txt", "Ⅱ.txt", "ⓐ.txt", "Ⓑ.txt"}},
};

class OrderTest : public FilesTest, public ::testing::WithParamInterface<OrderCase> {};

// The folders and files are created in the table's order, which differs from the expected one in
// most rows, so the order has to come from the listing itself.
TEST_P(OrderTest, SortsFoldersFirstThenByLowerCaseName) {
    const OrderCase& c = GetParam();
    std::filesystem::create_directories(dir());
    for (const auto& d : c.dirs) make_dir(d);
    for (const auto& f : c.files) make_file(f, "x");
    EXPECT_EQ(listed_names(dir()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, OrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- list_dir entries ---------------------------------------------------------------------

TEST_F(FilesTest, EntryPathsJoinWithOneSlash) {
    // A slash is added only when the given path does not already end in one, so "d" and "d/" give
    // the same entry path.
    make_dir("src");
    const struct {
        std::string listed;
        std::string expected_path;
    } cases[] = {
        {dir(), dir() + "/src"},
        {dir() + "/", dir() + "/src"},
        {dir() + "//", dir() + "//src"},      // as given: nothing is normalised
        {dir() + "/./", dir() + "/./src"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        const Json listing = list_ok(c.listed);
        ASSERT_EQ(listing.size(), 1u);
        EXPECT_EQ(listing[0]["path"], c.expected_path);
    }
}

TEST_F(FilesTest, RelativePathsResolveAgainstTheWorkingDirectory) {
    make_dir("src");
    // The entry's path stays relative, as the listed path was, so it is good only while the
    // working directory stays the same.
    std::filesystem::current_path(root_);
    const Json listing = list_ok("d");
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["path"], "d/src");
}

// Links are described as themselves, not as their targets. A link's size is the length of its
// target text: 3 for the link to "big", although that file holds 70000 bytes.
TEST_F(FilesTest, EntriesCarryKindSizeAndTheEntryItselfForLinks) {
    make_dir("folder");
    make_file("five", "12345");
    make_file("big", std::string(70000, 'b'));
    std::filesystem::create_directory_symlink(dir() + "/folder", dir() + "/folder-link");
    std::filesystem::create_symlink("big", dir() + "/file-link");
    // The target does not exist, so a listing that followed links for its details would have none
    // for this entry.
    std::filesystem::create_symlink("/nonexistent", dir() + "/dangling");

    const Json listing = list_ok(dir());
    const struct {
        const char* name;
        bool is_dir;
        uint64_t size;
    } expected[] = {
        {"folder", true, 0},
        {"five", false, 5},
        {"big", false, 70000},
        {"folder-link", false, (dir() + "/folder").size()},  // the link's own size: its target text
        {"file-link", false, 3},
        {"dangling", false, std::string("/nonexistent").size()},
    };
    ASSERT_EQ(listing.size(), std::size(expected));
    // Folders come first, and "folder" is the only entry whose is_dir is true.
    EXPECT_EQ(listing[0]["name"], "folder");  // the link to a folder is not sorted with folders
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Json* entry = entry_named(listing, e.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["is_dir"], e.is_dir);
        EXPECT_EQ((*entry)["size"], e.size);
    }
}

TEST_F(FilesTest, ModifiedIsTheAgeInWholeSecondsAndZeroForTheFuture) {
    // Taken before the listing, so the age measured there can be a second more than the difference
    // worked out here, never less.
    const long long now = static_cast<long long>(std::time(nullptr));
    const struct {
        const char* name;
        long long mtime;
        // The future case allows no slack: the age is unsigned and stops at 0. A time of -5 lies
        // five seconds before the epoch, so its age is now + 5.
        uint64_t low, high;  // a second of slack for the clock ticking during the test
    } cases[] = {
        {"ten_seconds_ago", now - 10, 10, 11},
        {"an_hour_ago", now - 3600, 3600, 3601},
        {"in_the_future", now + 1000, 0, 0},
        {"before_the_epoch", -5, static_cast<uint64_t>(now + 5), static_cast<uint64_t>(now + 6)},
    };
    for (const auto& c : cases) {
        make_file(c.name, "x");
        set_mtime(dir() + "/" + c.name, c.mtime);
    }
    const Json listing = list_ok(dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json* entry = entry_named(listing, c.name);
        ASSERT_NE(entry, nullptr);
        const auto modified = (*entry)["modified"].get<uint64_t>();
        EXPECT_GE(modified, c.low);
        EXPECT_LE(modified, c.high);
    }
}

// The byte FF becomes U+FFFD (EF BF BD) in both the name and the path, so the shown path no longer
// names the file on disk.
TEST_F(FilesTest, NamesThatAreNotUtf8GetReplacementCharacters) {
    make_file("a\xFF" "b", "x");
    const Json listing = list_ok(dir());
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["name"], "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(listing[0]["path"], dir() + "/a\xEF\xBF\xBD" "b");
}

// The page opens a link to a folder as a folder, and tells a folder it has already passed
// on its way down by the identity that both the folder and every link to it carry.
TEST_F(FilesTest, LinksToFoldersAreMarkedAndShareTheFoldersIdentity) {
    make_dir("folder");
    make_file("plain", "x");
    std::filesystem::create_directory_symlink(dir() + "/folder", dir() + "/folder-link");
    // The target "." is resolved from the folder that holds the link, so folder/up leads back to
    // folder.
    std::filesystem::create_directory_symlink(".", dir() + "/folder/up");  // a loop: back to itself
    std::filesystem::create_symlink("plain", dir() + "/file-link");
    std::filesystem::create_symlink("/nonexistent", dir() + "/dangling");

    const Json listing = list_ok(dir());
    const Json* folder = entry_named(listing, "folder");
    ASSERT_NE(folder, nullptr);
    // A real folder carries the identity without the link mark. The cases below expect a link to a
    // folder to have both, and files, links to files and dangling links to have neither.
    ASSERT_TRUE(folder->contains("dir_id"));
    EXPECT_FALSE(folder->contains("link_dir"));
    const struct {
        const char* name;
        bool link_dir;
    } cases[] = {{"folder-link", true}, {"plain", false}, {"file-link", false}, {"dangling", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json* entry = entry_named(listing, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["is_dir"], false);
        EXPECT_EQ(entry->contains("link_dir"), c.link_dir);
        EXPECT_EQ(entry->contains("dir_id"), c.link_dir);
        if (c.link_dir) {
            EXPECT_EQ((*entry)["dir_id"], (*folder)["dir_id"]);
        }
    }
    // Listed through the link, so this covers an entry reached by another path than the folder it
    // leads to.
    const Json inside = list_ok(dir() + "/folder-link");
    const Json* up = entry_named(inside, "up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ((*up)["dir_id"], (*folder)["dir_id"]);
    // The members the listing always had keep their order; the new ones follow.
    std::vector<std::string> keys;
    // Items come in insertion order; with sorted keys, dir_id would be the first.
    for (const auto& [key, value] : up->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "is_dir", "size", "modified", "link_dir", "dir_id"}));
}

// A name that is not UTF-8 is shown with replacement characters; the exact bytes come beside
// it and open that very file, or list that very folder, through the command's Base64 key.
TEST_F(FilesTest, NamesThatAreNotUtf8CarryTheirExactBytes) {
    // Both file names show as "bad_", two replacement characters and "_bytes.txt", so only their
    // bytes tell them apart.
    const std::string bad_file = "bad_\xFF\xFE_bytes.txt";
    const std::string other_file = "bad_\xFE\xFF_bytes.txt";  // shown the same
    // C3 opens a two-byte character, but '(' cannot continue it. C3 is therefore replaced alone
    // and the bracket stays.
    const std::string bad_folder = "dir_\xC3(";
    make_file(bad_file, "first");
    make_file(other_file, "second");
    make_file("plain.txt", "plain");
    make_dir(bad_folder);
    write_bytes(dir() + "/" + bad_folder + "/inner.txt", "inner");

    // The size is passed along, so any bytes can be encoded. GLib allocates the result, which is
    // copied and then freed with g_free.
    const auto base64_of = [](const std::string& bytes) {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        std::string text(encoded);
        g_free(encoded);
        return text;
    };
    // Goes through the command table, because that is where the pathBase64 argument is accepted;
    // read_file_text itself takes a plain path.
    const auto dispatch_read = [](const Json& args) {
        SessionState sessions;
        // A sink that drops its events: CoreServices needs one, and the read is judged by its
        // reply alone.
        struct : EventSink {
            std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
        } events;
        CoreServices services{sessions, events};
        return dispatch_command(services, "read_file_text", args);
    };

    const Json listing = list_ok(dir());
    const struct {
        std::string bytes;
        const char* content;
    } files[] = {{bad_file, "first"}, {other_file, "second"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.content);
        const Json* entry = nullptr;
        // The search goes by the exact bytes, since a search by name would find the same first
        // entry for both files.
        for (const Json& e : listing) {
            if (e.contains("path_base64") && e["path_base64"] == base64_of(dir() + "/" + f.bytes)) entry = &e;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["name"], to_utf8_lossy(f.bytes));
        EXPECT_EQ((*entry)["path"], dir() + "/" + to_utf8_lossy(f.bytes));
        // The shown path holds replacement characters in place of the real bytes, and no file has
        // that name.
        const Reply by_text = dispatch_read({{"path", (*entry)["path"]}});
        EXPECT_FALSE(by_text.is_ok());
        const Reply by_bytes = dispatch_read({{"pathBase64", (*entry)["path_base64"]}});
        ASSERT_TRUE(by_bytes.is_ok()) << by_bytes.error();
        EXPECT_EQ(by_bytes.value(), f.content);
    }
    // Entries whose path is valid UTF-8 do without the extra member, as "path" is exact already.
    EXPECT_FALSE(entry_named(listing, "plain.txt")->contains("path_base64"));

    // Inside a folder whose own name is not UTF-8, every entry needs the exact bytes.
    const Json inner = list_ok(dir() + "/" + bad_folder);
    // The file's own name is plain, but its full path includes the folder's bytes, so "path" alone
    // could not open it.
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]["name"], "inner.txt");
    EXPECT_EQ(inner[0]["path_base64"], base64_of(dir() + "/" + bad_folder + "/inner.txt"));
    const Reply read = dispatch_read({{"pathBase64", inner[0]["path_base64"]}});
    ASSERT_TRUE(read.is_ok()) << read.error();
    EXPECT_EQ(read.value(), "inner");
}

// The tree's brief listing: the same entries in the same order, as names with details only where
// an entry is not a plain file with a UTF-8 name.
TEST_F(FilesTest, ABriefListingGivesNamesAndOnlyTheDetailsThatApply) {
    make_dir("Lib");
    make_file("b.txt", "12345");
    make_file("bad_\xFF", "x");
    std::filesystem::create_directory_symlink(dir() + "/Lib", dir() + "/link");
    const Json full = list_ok(dir());
    // The second argument asks for the brief form: an object with `names` and `details` instead of
    // an array of entries.
    const Reply reply = list_dir(dir(), true);
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    const Json& brief = reply.value();
    ASSERT_EQ(brief["names"].size(), full.size());
    // Walks through `details`, which has fewer members than `names`: it moves on only when the
    // entry at hand should have one.
    size_t next_detail = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(brief["names"][i], full[i]["name"]);
        // The expected details are worked out from the full listing, so the two forms are checked
        // against each other.
        Json expected = full[i];
        for (const char* dropped : {"name", "path", "size", "modified"}) expected.erase(dropped);
        // A false is_dir is left out of the brief form; a true one is kept, as a folder needs it.
        if (expected["is_dir"] == false) expected.erase("is_dir");
        if (expected.empty()) continue;  // a plain file: its name says all
        // Stops the test before an index past the end of `details`.
        ASSERT_LT(next_detail, brief["details"].size()) << "no details for " << full[i]["name"];
        Json detail = brief["details"][next_detail++];
        // `at` is the entry's index in `names`, which ties a detail to its name.
        EXPECT_EQ(detail["at"], i);
        detail.erase("at");
        EXPECT_EQ(detail, expected) << full[i]["name"];
    }
    // No details may be left over that belong to no entry.
    EXPECT_EQ(next_detail, brief["details"].size());
    // Lib, b.txt, bad_\xFF, link: the plain file has no details, the other three do.
    EXPECT_EQ(brief["names"][0], "Lib");
    EXPECT_EQ(brief["details"].size(), 3u);
    // Lib has the first details, so the second belong to bad_\xFF and the third to the link.
    EXPECT_TRUE(brief["details"][1].contains("path_base64"));
    EXPECT_EQ(brief["details"][2]["link_dir"], true);
}

// An empty listing is still an array, so it differs from null and from an error.
TEST_F(FilesTest, AnEmptyFolderListsAsAnEmptyArray) {
    std::filesystem::create_directories(dir());
    EXPECT_EQ(list_ok(dir()), Json::array());
}

// The empty path is not taken as the working directory; it fails like a path that does not exist.
TEST_F(FilesTest, ListingWhatCannotBeListedGivesTheSystemError) {
    make_file("plain", "x");
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir() + "/missing", "No such file or directory (os error 2)"},
        {dir() + "/plain", "Not a directory (os error 20)"},
        {"", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Reply reply = list_dir(c.path);
        ASSERT_FALSE(reply.is_ok());
        EXPECT_EQ(reply.error(), c.message);
    }
}

// --- read_file_text and read_file_base64 --------------------------------------------------

struct ReadCase {
    const char* name;
    std::string bytes;
    // nullopt leaves the limit to the command's own default, while 0 is a real limit that only an
    // empty file meets.
    std::optional<uint64_t> max_bytes;
    std::optional<std::string> text;  // the reply of read_file_text; nullopt: it fails
    std::optional<std::string> base64;
    // This field picks the branch in the test: when it is empty, both reads are expected to
    // succeed as far as they are compared.
    std::string error;  // the message when it fails
};

// The limit itself is allowed: 5 bytes pass with a limit of 5, and 6 are refused with the file's
// size in the message. Base64 encodes the raw bytes, not the repaired text: 61 FF 62 gives "Yf9i",
// while the text read has U+FFFD in the middle. FB FF splits into the values 62, 63 and 60, which
// gives "+/8=" and covers both symbols of the standard alphabet.
const ReadCase kReadCases[] = {
    {"plain_text", "hello\nworld", std::nullopt, "hello\nworld", "aGVsbG8Kd29ybGQ=", ""},
    {"invalid_byte_becomes_replacement", "a\xFF" "b", std::nullopt, "a\xEF\xBF\xBD" "b", "Yf9i", ""},
    {"truncated_sequence_at_the_end", "ok\xE2\x82", std::nullopt, "ok\xEF\xBF\xBD", "b2vigg==", ""},
    {"empty_file", "", std::nullopt, "", "", ""},
    {"max_zero_reads_an_empty_file", "", 0, "", "", ""},
    {"max_zero_refuses_one_byte", "a", 0, std::nullopt, std::nullopt, "File too large to preview (1 bytes)."},
    {"exactly_at_the_limit", "12345", 5, "12345", "MTIzNDU=", ""},
    {"one_byte_over_the_limit", "123456", 5, std::nullopt, std::nullopt, "File too large to preview (6 bytes)."},
    {"one_byte_gives_two_pad_characters", "a", std::nullopt, "a", "YQ==", ""},
    {"two_bytes_give_one_pad_character", "ab", std::nullopt, "ab", "YWI=", ""},
    {"standard_alphabet_plus_and_slash", "\xFB\xFF", std::nullopt, std::nullopt, "+/8=", ""},
};

class ReadTest : public FilesTest, public ::testing::WithParamInterface<ReadCase> {};

// One file is read by both commands with the same limit, so the two have to refuse the same sizes
// with the same message.
TEST_P(ReadTest, ReadsWithinTheLimit) {
    const ReadCase& c = GetParam();
    make_file("f", c.bytes);
    const std::string path = dir() + "/f";
    const Reply text = read_file_text(path, c.max_bytes);
    const Reply base64 = read_file_base64(path, c.max_bytes);
    if (c.error.empty()) {
        ASSERT_TRUE(base64.is_ok()) << base64.error();
        // The last row has neither a text nor an error; its text reply is not compared, only the
        // Base64 one.
        if (c.text) {
            ASSERT_TRUE(text.is_ok()) << text.error();
            EXPECT_EQ(text.value(), Json(*c.text));
        }
        EXPECT_EQ(base64.value(), Json(*c.base64));
    } else {
        ASSERT_FALSE(text.is_ok());
        ASSERT_FALSE(base64.is_ok());
        EXPECT_EQ(text.error(), c.error);
        EXPECT_EQ(base64.error(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A link to a folder gets the message for a folder, so the check applies to the target. A path
// below a plain file fails with the system's own error instead.
TEST_F(FilesTest, ReadsFollowLinksAndRefuseFoldersAndMissingPaths) {
    make_dir("folder");
    make_file("target", "through the link");
    std::filesystem::create_symlink("target", dir() + "/file-link");
    std::filesystem::create_directory_symlink(dir() + "/folder", dir() + "/folder-link");
    const struct {
        std::string path;
        std::optional<std::string> text;
        const char* error;
    } cases[] = {
        {dir() + "/file-link", "through the link", ""},
        {dir() + "/folder", std::nullopt, "Path is a directory"},
        {dir() + "/folder-link", std::nullopt, "Path is a directory"},
        {dir() + "/missing", std::nullopt, "No such file or directory (os error 2)"},
        {dir() + "/target/below", std::nullopt, "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both commands must agree on whether a path can be read and on the message when it
        // cannot.
        for (const Reply& reply : {read_file_text(c.path, std::nullopt), read_file_base64(c.path, std::nullopt)}) {
            if (c.text) {
                ASSERT_TRUE(reply.is_ok()) << reply.error();
            } else {
                ASSERT_FALSE(reply.is_ok());
                EXPECT_EQ(reply.error(), c.error);
            }
        }
        if (c.text) {
            // Read again here, since the loop above handles both replies alike and only the text
            // one equals the content.
            EXPECT_EQ(read_file_text(c.path, std::nullopt).value(), Json(*c.text));
        }
    }
}

TEST_F(FilesTest, DevicesAndPipesAreReadOnlyUpToTheLimit) {
    std::filesystem::create_directories(dir());
    const std::string fifo = dir() + "/fifo";
    // A plain open for reading would wait until a writer comes, so the read has to open the pipe
    // without blocking. The case expects empty content.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string held = dir() + "/held-fifo";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    // A writer that wrote a little and stays silent, holding the pipe open.
    const UniqueFd writer(::open(held.c_str(), O_RDWR | O_CLOEXEC));
    // On Linux, opening a pipe for reading and writing does not wait for another end. While this
    // descriptor is open the pipe never reports its end, so a read that waited for one would hang.
    ASSERT_GE(writer.get(), 0);
    ASSERT_EQ(::write(writer.get(), "abc", 3), 3);
    const struct {
        const char* name;
        std::string path;
        // An endless source is known to be too large once one byte past the limit has been read,
        // hence 11 bytes for a limit of 10 and 2000001 for the default.
        std::optional<uint64_t> max_bytes;
        std::optional<std::string> text;
        const char* error;
    } cases[] = {
        {"endless device", "/dev/zero", 10, std::nullopt, "File too large to preview (11 bytes)."},
        {"endless device, default limit", "/dev/zero", std::nullopt, std::nullopt, "File too large to preview (2000001 bytes)."},
        {"empty device", "/dev/null", std::nullopt, "", ""},
        {"pipe without a writer", fifo, std::nullopt, "", ""},
        {"pipe whose writer is silent", held, std::nullopt, "abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply text = read_file_text(c.path, c.max_bytes);
        if (c.path == held) {
            // Reading takes the bytes out of a pipe, so the Base64 read would otherwise find it
            // empty.
            ASSERT_EQ(::write(writer.get(), "abc", 3), 3);  // the text read took it
        }
        // Base64's own default limit would read 25 MB of zeros; the same limit keeps it quick.
        const Reply base64 = read_file_base64(c.path, c.max_bytes.value_or(2000000));
        if (c.text) {
            ASSERT_TRUE(text.is_ok()) << text.error();
            EXPECT_EQ(text.value(), Json(*c.text));
            ASSERT_TRUE(base64.is_ok()) << base64.error();
            // "YWJj" is Base64 for "abc"; the other readable cases are empty.
            EXPECT_EQ(base64.value(), Json(c.path == held ? "YWJj" : ""));
        } else {
            ASSERT_FALSE(text.is_ok());
            EXPECT_EQ(text.error(), c.error);
            ASSERT_FALSE(base64.is_ok());
            EXPECT_EQ(base64.error(), c.error);
        }
    }
}

// /proc/self/pagemap reports size 0 and reads on for hundreds of gigabytes. It is read by the
// headless driver under a memory limit, so that a read without bound fails instead of filling
// the machine's memory.
TEST_F(FilesTest, FilesThatReportSizeZeroAreReadOnlyUpToTheLimit) {
    // The reference copy for the /proc/version case, which shows that a reported size of 0 is not
    // taken as an empty file.
    const std::string version = fs_testing::read_bytes("/proc/version");
    ASSERT_FALSE(version.empty());
    const struct {
        const char* command;
        const char* path;
        std::optional<uint64_t> max_bytes;
        // The driver's whole answer line, so the "ok" or "err" wrapper is compared as well.
        std::string reply;
    } cases[] = {
        {"read_file_text", "/proc/self/pagemap", 10, R"({"err":"File too large to preview (11 bytes)."})"},
        {"read_file_text", "/proc/self/pagemap", std::nullopt,
         R"({"err":"File too large to preview (2000001 bytes)."})"},
        {"read_file_base64", "/proc/self/pagemap", std::nullopt,
         R"({"err":"File too large to preview (25000001 bytes)."})"},
        {"read_file_text", "/proc/version", std::nullopt, Json{{"ok", version}}.dump()},
        {"read_file_text", "/proc/version", 3, R"({"err":"File too large to preview (4 bytes)."})"},
    };
    std::vector<std::string> requests;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        Json args = {{"path", c.path}};
        // With no limit in the case the argument is left out, so the command applies its default:
        // 2000000 for text and 25000000 for Base64, as the sizes in the messages show.
        if (c.max_bytes) args["maxBytes"] = *c.max_bytes;
        requests.push_back(Json{{"cmd", c.command}, {"args", args}}.dump());
        expected.push_back(c.reply);
    }
    // All requests go to one run and the replies are compared in the same order. The limit of 1
    // GiB leaves room for the 25 MB read but not for the whole of pagemap.
    EXPECT_EQ(fs_testing::run_headless(requests, {.max_memory_bytes = rlim_t{1} << 30}), expected);
}

// A file that grows between the size check and the read comes back whole while it stays within
// the limit, and is cut at the limit when it grows past it, so a file written without end (a
// busy log) cannot hold the read forever.
TEST_F(FilesTest, AFileThatGrowsDuringTheReadIsReadUpToTheLimit) {
    // The file starts with 10 bytes. Growing by 50 gives 60, within the limit of 100; growing by
    // 1000 stops at 100; and a file already at its limit of 10 gains nothing.
    const struct {
        const char* name;
        size_t grown_by;
        uint64_t limit;
        size_t expected_size;
    } cases[] = {
        {"grows within the limit", 50, 100, 60},
        {"grows past the limit", 1000, 100, 100},
        {"at the limit, then grows", 5, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_file("growing", std::string(10, 'a'));
        const std::string path = dir() + "/growing";
        std::string read;
        bool grown = false;
        // Uses the streaming read directly, because its callback offers a moment between two reads
        // at which the file can be made to grow.
        const auto error = stream_for_preview(path, c.limit, [&](std::string_view piece, uint64_t) {
            read.append(piece);
            // Grows the file once, on the first piece. Appending on each piece would change the
            // sizes the cases expect.
            if (!grown) {
                grown = true;
                // The temporary stream is closed at the end of the statement, so the new bytes are
                // in the file before the next read.
                std::ofstream(path, std::ios::binary | std::ios::app) << std::string(c.grown_by, 'b');
            }
        });
        // Growth past the limit is no error here; only the extra bytes are left out.
        ASSERT_FALSE(error) << *error;
        EXPECT_EQ(read.size(), c.expected_size);
        // The content is checked too, so a cut in the wrong place or a piece delivered twice would
        // show.
        EXPECT_EQ(read, (std::string(10, 'a') + std::string(c.grown_by, 'b')).substr(0, c.expected_size));
    }
}

// The limit is inclusive: 2000000 bytes are read and one more is refused.
TEST_F(FilesTest, TheTextDefaultLimitIsTwoMillionBytes) {
    make_file("at", std::string(2000000, 'a'));
    make_file("over", std::string(2000001, 'a'));
    const Reply at = read_file_text(dir() + "/at", std::nullopt);
    ASSERT_TRUE(at.is_ok()) << at.error();
    // Takes a reference, so the two million bytes are not copied to measure them.
    EXPECT_EQ(at.value().get_ref<const std::string&>().size(), 2000000u);
    const Reply over = read_file_text(dir() + "/over", std::nullopt);
    ASSERT_FALSE(over.is_ok());
    EXPECT_EQ(over.error(), "File too large to preview (2000001 bytes).");
    // The Base64 read has its own, larger default.
    EXPECT_TRUE(read_file_base64(dir() + "/over", std::nullopt).is_ok());
}

// 400 rounds of 256 bytes make 102400. That is one more than a multiple of three, so the padding
// is covered as well.
TEST_F(FilesTest, Base64OfEveryByteValueDecodesBackWithoutLineBreaks) {
    std::string bytes;
    // As 7 is odd, b * 7 runs through all 256 values in each round, and adding `round` shifts the
    // sequence so that the rounds differ.
    for (int round = 0; round < 400; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    make_file("all", bytes);
    const Reply reply = read_file_base64(dir() + "/all", std::nullopt);
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    const auto& encoded = reply.value().get_ref<const std::string&>();
    // Each group of three bytes, the last one padded, gives four characters: 102402 / 3 * 4 =
    // 136536. Line breaks would make it longer.
    EXPECT_EQ(encoded.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    gsize decoded_size = 0;
    guchar* decoded = g_base64_decode(encoded.c_str(), &decoded_size);
    // The decoded size is used because the data contains zero bytes, which would end a C string
    // early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), decoded_size), bytes);
    g_free(decoded);
}

// --- default_root -------------------------------------------------------------------------

TEST_F(FilesTest, DefaultRootIsHomeElseTheWorkingDirectory) {
    std::filesystem::create_directories(dir());
    // The fallback for the two cases in which HOME cannot be used.
    std::filesystem::current_path(dir());
    // A HOME that is not valid UTF-8 counts as unusable and is not repaired, since a repaired path
    // would name another folder.
    const std::string bad_home = "/home/\xFF";
    const struct {
        const char* what;
        const char* home;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {"home set", "/some/home", "/some/home"},
        {"home unset", nullptr, dir()},
        {"home not utf8", bad_home.c_str(), dir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set or removed anew for each case, so the order of the cases does not matter.
        if (c.home) ::setenv("HOME", c.home, 1);
        else ::unsetenv("HOME");
        const Reply reply = default_root();
        ASSERT_TRUE(reply.is_ok()) << reply.error();
        EXPECT_EQ(reply.value(), c.expected);
    }
}

// Unlike HOME, the working directory has nothing to fall back to, so its bad byte is replaced with
// U+FFFD and the path is still returned.
TEST_F(FilesTest, DefaultRootGivesAWorkingDirectoryThatIsNotUtf8Lossily) {
    const std::string odd = root_ + "/w\xFE";
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    std::filesystem::current_path(odd);
    ::unsetenv("HOME");
    EXPECT_EQ(default_root().value(), root_ + "/w\xEF\xBF\xBD");
}

TEST_F(FilesTest, DefaultRootFailsWhenTheWorkingDirectoryIsGone) {
    const std::string gone = root_ + "/gone";
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    std::filesystem::current_path(gone);
    // Linux lets a process remove the folder it stands in. Asking for the working directory then
    // fails with "No such file or directory", and with HOME unset that error becomes the reply.
    std::filesystem::remove(gone);
    ::unsetenv("HOME");
    const Reply reply = default_root();
    ASSERT_FALSE(reply.is_ok());
    EXPECT_EQ(reply.error(), "No such file or directory (os error 2)");
}

// --- through the headless driver ----------------------------------------------------------

TEST_F(FilesTest, RepliesCrossTheBridgeAsPlainJson) {
    make_dir("src");
    make_file("one", "a");
    // Times in the future give an age of exactly 0, so the expected text does not depend on how
    // long the test takes.
    set_mtime(dir() + "/one", static_cast<long long>(std::time(nullptr)) + 1000);
    set_mtime(dir() + "/src", static_cast<long long>(std::time(nullptr)) + 1000);
    const Json list_request = {{"cmd", "list_dir"}, {"args", {{"path", dir()}}}};
    // A null maxBytes is accepted and the read goes ahead, as if no limit had been given.
    const Json base64_request = {{"cmd", "read_file_base64"}, {"args", {{"path", dir() + "/one"}, {"maxBytes", nullptr}}}};
    // Asks to read a folder, so that one of the four replies is an error.
    const Json text_request = {{"cmd", "read_file_text"}, {"args", {{"path", dir()}}}};
    const auto replies = fs_testing::run_headless(
        {list_request.dump(), base64_request.dump(), text_request.dump(), R"({"cmd":"default_root"})"});
    struct stat src;
    ASSERT_EQ(::stat((dir() + "/src").c_str(), &src), 0);
    // The identity is the device and inode numbers joined by a colon. They differ from run to run,
    // so the expected text is built from stat on the same folder.
    const std::string src_id = std::to_string(src.st_dev) + ":" + std::to_string(src.st_ino);
    // The folder's size is given as 0, not what stat reports for it, and the plain file has no
    // dir_id at all.
    EXPECT_EQ(replies, (std::vector<std::string>{
                           R"({"ok":[{"name":"src","path":")" + dir() + R"(/src","is_dir":true,"size":0,"modified":0,"dir_id":")" +
                               src_id + R"("},)" +
                               R"({"name":"one","path":")" + dir() + R"(/one","is_dir":false,"size":1,"modified":0}]})",
                           R"({"ok":"YQ=="})",
                           R"({"err":"Path is a directory"})",
                           R"({"ok":")" + home_ + R"("})",
                       }));
}

}  // namespace
}  // namespace orvane
