#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orvane {

// A refused argument: the call is rejected before its handler runs.
class BadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one command's arguments by the bridge's argument kinds. Unknown keys are ignored.
class ArgReader {
public:
    ArgReader(std::string_view command, const Json& args);

    std::string text(const char* key) const;                          // missing or null: refused
    std::optional<std::string> optional_text(const char* key) const;  // missing or null: not given
    // Text naming a file, folder or program: refused when it holds a NUL byte, which the system
    // would take as its end, so that the command would act on another name. A name that is not
    // UTF-8 comes as its exact bytes in Base64 under the key followed by "Base64" ("path" as
    // "pathBase64"), which wins over the text.
    std::string path(const char* key) const;                          // missing or null: refused
    std::optional<std::string> optional_path(const char* key) const;  // missing or null: not given
    // An array of paths as text, joined by the array under the key followed by "Base64" of
    // names given as exact bytes; missing or null: none.
    std::vector<std::string> path_list(const char* key) const;
    std::optional<uint64_t> count(const char* key) const;             // missing or null: not given
    bool flag(const char* key) const;                                 // missing or null: false
    int64_t timestamp(const char* key) const;                         // missing or null: refused
    uint16_t cell_count(const char* key) const;                       // missing or null: refused
    // One of `choices`; missing or null: `fallback`.
    std::string choice(const char* key, std::initializer_list<std::string_view> choices, std::string_view fallback) const;
    int64_t integer_in(const char* key, int64_t low, int64_t high) const;  // missing or null: refused

private:
    const Json* find(const char* key) const;
    std::optional<std::string> exact_path(const char* key) const;
    std::string decoded_path(const char* key, const std::string& encoded) const;
    std::string without_nul(const char* key, std::string text) const;
    [[noreturn]] void refuse(const char* key, std::string_view why) const;

    std::string_view command_;
    const Json& args_;
};

}  // namespace orvane
