#pragma once

namespace orvane {

// Where a window shell runs a command. On the main thread: quick work whose order matters to the
// page. On any worker: work that may wait on the disk, a database or a slow process, shares no
// state with other commands, and whose replies may come back in any order. On the ordered worker:
// disk work that must happen in the order it was asked for (a layout saved, then loaded).
enum class CommandThread { main, any_worker, ordered_worker };

}  // namespace orvane
