#include "hotkey/fn_hotkey.h"

namespace orvane {

Reply set_fn_hotkey_mode(const std::string& /*mode*/) { return Reply::ok(); }

}  // namespace orvane
