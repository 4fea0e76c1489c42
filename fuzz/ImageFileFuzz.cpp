// Feeds arbitrary bytes, as a file, to the image decoders (reduced to 64 pixels), the
// embedded-thumbnail reader and the property reader. Any outcome other than a result or
// ImagingError (a crash, a sanitizer report, another exception, an abort) is a bug. See
// CMakeLists.txt for how to run it.

#include "imaging/Error.hpp"
#include "imaging/system/Threads.hpp"
#include "imaging/codecs/DecodeLimits.hpp"
#include "imaging/codecs/Exiv2Library.hpp"
#include "imaging/codecs/ImageDecoder.hpp"
#include "imaging/codecs/ImageProperties.hpp"
#include "imaging/codecs/RawDecoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <unistd.h>

namespace {

// One scratch file per fuzzing process; its extension varies with the first byte so that the
// raw path (chosen by extension for TIFF-based files) is exercised too.
std::filesystem::path scratch(std::uint8_t selector) {
  static const char* const extensions[] = {".jpg", ".png", ".tif", ".heic", ".dng", ".nef"};
  return std::filesystem::temp_directory_path() /
         ("pelorin-fuzz-" + std::to_string(::getpid()) + extensions[selector % 6]);
}

template <typename F> void survive(F&& f) {
  try {
    f();
  } catch (const imaging::ImagingError&) {
  }
}

} // namespace

// Caps suited to fuzzing: a mutated header that claims a picture of the application's caps (200
// megapixels, gigabytes) would have every input allocate and fill that much under the
// sanitizers, and the fuzzer would explore little else. A megapixel and 64 MB reach every path
// of every decoder. One input at a time needs no thread team: the decoders' parallel loops and
// LibRaw's OpenMP threads (whose count the decoders set from the pool's parallelism, whatever
// OMP_NUM_THREADS says) would only wait for each other.
//
// The libraries' one-time set-up (OpenMP's runtime, the oneTBB arena, this thread's LibRaw
// object, Exiv2's tables) is done here, once, rather than inside whichever input comes first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("OMP_NUM_THREADS", "1", 0);
  static const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  imaging::DecodeCaps caps;
  caps.maxPixels = std::int64_t{1} << 20;
  caps.maxBytes = std::int64_t{64} << 20;
  caps.maxThumbnailBytes = caps.maxBytes;
  imaging::setDecodeCaps(caps);
  tbb::this_task_arena::isolate([] { const imaging::OpenMpBudget budget; });
  { const imaging::LibRawLoan loan; }
  imaging::prepareExiv2();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::filesystem::path path = scratch(data[size - 1]);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  survive([&] { imaging::decodeImage(path, 64); });
  survive([&] { imaging::decodeEmbeddedThumbnail(path); });
  // originalSize reads the header as readImageProperties does; calling both would only construct
  // another LibRaw for every raw.
  survive([&] { imaging::readImageProperties(path); });
  std::filesystem::remove(path);
  return 0;
}
