#pragma once

// The byte format of config.json: the pretty writer's layout and the strict
// reader with its error texts.

#include <string>
#include <string_view>

#include "config/app_config.h"
#include "json/read.h"

namespace tdw::config {

// The whole file content for `config`, exactly as written (no trailing line
// break). Cannot fail.
std::string to_json(const AppConfig& config);

// Read a configuration as it stands in the file (a missing "version" reads as
// 0). The error's text is the reader's message with its line and column.
json::Result<AppConfig> from_json(std::string_view text);

} // namespace tdw::config
