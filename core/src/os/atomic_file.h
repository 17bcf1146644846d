#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace tdw::os {

// Replaces the file at `path` with `bytes` so that a reader, in this process
// or another, sees either the old content or the new one whole, and so that
// the new content survives a crash once this has returned:
//   1. a temporary file of a name of its own (".{name}.{random}.tmp" beside
//      the file), created with `mode` (less the umask), so that two writers
//      at once never share one;
//   2. the bytes written and flushed to storage;
//   3. renamed over the file, and the folder flushed so that the rename
//      stays (a file system that cannot flush a folder is not a failure).
// The folder must exist. On a failure the temporary file is removed and the
// old file stays as it was. Throws CoreError (Config) with the system's text.
void replace_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

} // namespace tdw::os
