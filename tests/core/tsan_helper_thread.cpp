// Linked into the ThreadSanitizer builds of the test program and the headless driver only.
// ThreadSanitizer starts a helper thread of its own when a program creates its first thread, and
// keeps it to the end. Tests compare a process's thread count before and after sessions come and
// go; starting that helper before main, with one thread that ends at once, keeps them comparable.
#include <thread>

namespace {

const bool helper_started = [] {
    std::thread([] {}).join();
    return true;
}();

}  // namespace
