#pragma once

namespace orvane {

// The registry of live terminal sessions (filled in by the sessions work).
class SessionState {};

}  // namespace orvane
