// list_saved_projects over 1000 state files of about 20 KB each, under a temporary HOME.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/canvas_state.h"

#include "timing.h"

namespace {

constexpr int kProjects = 1000;
constexpr size_t kDocumentBytes = 20 * 1024;
constexpr int kRounds = 11;

// A compact document shaped like the page's own: a view, then window records until ~20 KB.
std::string state_document(int project) {
    // Has to be the same path that main passes to save_canvas_state for this project.
    const std::string path = "/home/me/projects/project-" + std::to_string(project);
    std::string doc = R"({"version":1,"projectPath":")" + path + R"(","view":{"x":-120.5,"y":42,"scale":0.85},"windows":[)";
    // Records are added while the document is below 20480 - 300 = 20180 bytes, so the last one
    // carries it to about the target size.
    for (int w = 0; doc.size() < kDocumentBytes - 300; ++w) {
        if (w) doc += ',';
        doc += R"({"id":"3f2b1c4e-9a7d-4e21-b8c3-)" + std::to_string(100000000000 + w) +
               R"(","kind":"terminal","title":"Terminal \u2014 build \"release\"","x":)" + std::to_string(w * 37.25) +
               R"(,"y":)" + std::to_string(w * 11) + R"(,"width":640,"height":420,"z":)" + std::to_string(w) +
               R"(,"terminalKind":"claude","resumeSessionId":"c0ffee00-1234-4abc-8def-)" + std::to_string(w) +
               R"(","cwd":")" + path + R"(/src","minimized":false,"tags":[1,2.5,null,true]})";
    }
    // Differs for each project, so no two documents tie on this time.
    doc += R"(],"lastUsed":)" + std::to_string(1700000000000LL + project) + "}";
    return doc;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/orvane-projects-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    // HOME has to point here before the first save, or the generated files would land in the real
    // home directory.
    const std::string home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    size_t total = 0;
    for (int p = 0; p < kProjects; ++p) {
        const std::string doc = state_document(p);
        total += doc.size();
        orvane::save_canvas_state("/home/me/projects/project-" + std::to_string(p), doc);
    }

    std::vector<double> times;
    size_t listed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const orvane::Reply reply = orvane::list_saved_projects();
        times.push_back(ms_since(start));
        listed = reply.value().size();
    }
    // Taken before the sort, which loses the order of the calls.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("state files                %d, %.1f MB in all, %zu projects listed\n", kProjects, total / 1e6, listed);
    // With 11 rounds the index is 5, the sixth smallest time.
    std::printf("list_saved_projects        %8.1f ms median of %d, %.1f ms first call (goal < 100 ms)\n",
                times[times.size() / 2], kRounds, first);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // Fails when the listing misses a project, not when the time goal is missed.
    return listed == kProjects ? 0 : 1;
}
