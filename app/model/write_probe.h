#pragma once

// Why a file cannot be written where it lies, for a writer that says only
// that it failed (QSettings): the writer's steps done once more, on a file of
// the probe's own that is removed again.

#include <QString>
#include <optional>

namespace tdw::app {

// The system's error number of the first step that fails: opening the file
// at `path` for writing when it exists (it stays as it is); making a new file
// beside it; writing as many bytes as the file holds (at least 4 KiB, at
// most 1 MiB) to that new file and flushing them to storage. None when every step works.
std::optional<int> writeFailure(const QString& path);

} // namespace tdw::app
