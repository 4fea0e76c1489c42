#pragma once

// Puts a downloaded original under the name the user chose, whole or not at all: the bytes go
// into a hidden temporary file in the chosen folder, are flushed, and only then reach the chosen
// name with a rename that never replaces anything. A crash, a full disk or a cut write leaves no
// torn file under the user's name, and a failure removes the temporary file. An item already at
// the name stays as it was, even when the save panel asked whether to replace it.
//
// Blocking file work: run it off the GUI thread.

#include <filesystem>

namespace pelorin {

// Copies the file at `source` to the new file `target`. Throws ostrel::FileError whose text
// names `target` ("无法保存“…/p1.jpg”：已存在同名项目"), never the temporary file.
void saveOriginal(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace pelorin
