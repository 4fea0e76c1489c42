#pragma once

// Reads a photo's original from its first byte to its last, for the content hash and for the
// verified archive copy. The file is opened without following links and read in 1 MB chunks with
// the kernel told to read ahead; a read interrupted by a signal is retried, cancellation is
// checked before every chunk, and any failure to open or read is the user-facing
// "原片离线或无法读取".

#include "ostrel/base/Error.hpp"
#include "ostrel/base/Files.hpp"

#include <functional>
#include <span>
#include <string>

namespace ostrel {

// What the user is told when the original cannot be opened or read.
inline constexpr const char* unreadableOriginal = "原片离线或无法读取";

// The original at `path`, opened for reading.
FileDescriptor openOriginal(const std::string& path);

// Hands every chunk of `file`, in order, to `consume`.
void readOriginal(const FileDescriptor& file, const CancelToken& cancel,
                  const std::function<void(std::span<const std::byte>)>& consume);

} // namespace ostrel
