#pragma once
#include <string_view>

namespace orvane {

// Where the app's own page comes from. Release builds serve only the files embedded in the
// executable; a development build (a build option, never the environment) loads the page from
// the local development server so that edits reload at once.
#ifdef ORVANE_DEV_SERVER
inline constexpr std::string_view kAppOrigin = "http://127.0.0.1:1420";
inline constexpr const char* kAppPageUri = "http://127.0.0.1:1420/";
#else
inline constexpr std::string_view kAppOrigin = "orvane://app";
inline constexpr const char* kAppPageUri = "orvane://app/index.html";
#endif

// Whether `uri` is a document of the app's own page: its origin followed by a path.
bool is_app_page(std::string_view uri);

}  // namespace orvane
