#pragma once
// One JSON type for the whole core: ordered, so records keep the key order they are built in.
#include <nlohmann/json.hpp>

namespace orvane {
using Json = nlohmann::ordered_json;
}
