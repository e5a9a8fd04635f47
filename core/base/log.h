#pragma once
#include <cstdio>
#include <string_view>

namespace orvane {

// The core's fixed-form log lines. Standard output in the app; the headless driver moves them
// to standard error so that its protocol stream stays clean.
void set_log_stream(std::FILE* stream);
// Writes `line` and a line break as one unit, safe from any thread.
void log_line(std::string_view line);
// Whether verbose logging was asked for (ORVANE_LOG=debug): per-chunk lines and the like.
bool verbose_logging();

}  // namespace orvane
