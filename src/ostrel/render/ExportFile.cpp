#include "ostrel/render/ExportFile.hpp"

#include "ostrel/base/Files.hpp"

#include <sys/stat.h>

namespace ostrel::Renderer {

namespace fs = std::filesystem;

namespace {

// Files are made readable and writable for everyone the umask allows, as any new document is.
constexpr mode_t exportMode = 0666;

// Writes a new file that must not exist yet, flushed to the disk. On failure or cancellation
// the file is removed again; nothing is left behind.
void writeNew(std::string_view bytes, const fs::path& path, const CancelToken& cancel) {
  cancel.check();
  FileDescriptor file = Files::createExclusive(path, exportMode);
  Files::TemporaryItem made(path);
  Files::writeAll(file, bytes);
  Files::syncFile(file);
  file.close();
  cancel.check();
  made.keep();
}

// True for an existing directory; a symbolic link to one counts, as the folder panel shows it
// as a folder.
bool isDirectory(const fs::path& folder) {
  struct stat status {};
  return folder.is_absolute() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

fs::path numberedName(const fs::path& destination, int n) {
  if (n <= 1) {
    return destination;
  }
  const std::string stem = destination.stem().string();
  const std::string extension = destination.extension().string(); // with its dot, or empty
  return destination.parent_path() / (stem + "-" + std::to_string(n) + extension);
}

fs::path publish(std::string_view bytes, const fs::path& destination, const CancelToken& cancel) {
  Files::removeStaleTemporaries(destination.parent_path());
  const fs::path temporary = destination.parent_path() / (Files::temporaryName() + ".tmp");
  // Failures name the file the user asked for, not the hidden temporary one.
  try {
    writeNew(bytes, temporary, cancel);
  } catch (const FileError& error) {
    throw Files::failure(error.error(), "保存", destination);
  }
  Files::TemporaryItem written(temporary);
  for (int n = 1;; ++n) {
    cancel.check();
    const fs::path candidate = numberedName(destination, n);
    try {
      Files::renameExclusive(temporary, candidate);
    } catch (const FileError& error) {
      if (error.targetExists()) {
        continue;
      }
      throw Files::failure(error.error(), "保存", candidate);
    }
    written.keep();
    return candidate;
  }
}

fs::path exportPhoto(const Photo& photo, const fs::path& folder, const ExportOptions& options,
                     int index, const CancelToken& cancel) {
  cancel.check();
  const std::string name = options.filename(photo, index);
  if (!isDirectory(folder)) {
    throw OstrelError("导出文件夹不可用");
  }
  const std::string bytes = options.encode(photo, cancel);
  return publish(bytes, folder / name, cancel);
}

} // namespace ostrel::Renderer
