#pragma once

// The file side of the upload queue: what runs on the queue's writer thread, never on the GUI
// thread. Reading (bounded, then decoded and judged), writing (encoded with the batch's photo
// records spliced in, then replaced atomically, flushed, owner-only) and setting a damaged file
// aside. One serial executor serves every queue object of the process, so two queues of one
// account never write at the same time and writes keep the order in which they were asked for.

#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/upload/UploadState.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pelorin::UploadQueueFile {

// The writer thread of every upload queue of the process, made on first use.
SerialExecutor& executor();

// The most a queue file may hold before it is refused as damaged input.
constexpr std::size_t sizeLimit = std::size_t{1} << 30;

// What a read of the queue file found.
struct Missing {};
struct Foreign {};
struct Damaged {
  std::string digest; // of the bytes read
};
using ReadResult = std::variant<Missing, Foreign, Damaged, UploadState>;

// Removes the leftovers of writers killed an hour ago or earlier from the file's folder, then
// reads the file of `owner` and judges it: missing, another owner's, damaged (not decodable, or
// its batch not valid) or usable. Throws the file module's error for any other read failure.
ReadResult read(const std::filesystem::path& file, const std::string& owner);

// A link to add: the local photo's id and where it went.
using NewLink = std::pair<ostrel::Uuid, UploadLink>;

// Writes the next state: `base` with `batch` in place of its batch and `links` added (replacing
// earlier links of the same photos). Checks the batch with `valid()` and refuses it, or a state
// that cannot be encoded, with OstrelError "上传任务无效" before anything is written. Makes the
// missing folders owner-only, then replaces the file atomically with mode 0600, flushed. Returns
// the state written; throws the file module's error when the folder or file cannot be written.
std::shared_ptr<const UploadState> write(const std::filesystem::path& file,
                                         std::shared_ptr<const UploadState> base,
                                         std::optional<UploadBatch> batch,
                                         std::vector<NewLink> links);

// Moves the damaged file aside as "<name>.<uuid>.bak" in its folder, never replacing anything,
// when its bytes still have `expected` as their digest; otherwise throws OstrelError
// "上传记录已变化，请重新打开窗口". Read and move failures are the file module's errors.
void archive(const std::filesystem::path& file, const std::string& expected,
             const ostrel::Uuid& name);

} // namespace pelorin::UploadQueueFile
