#pragma once

// The stream LibRaw reads a raw through: LibRaw's own file stream (its reading, seeking, line
// and number parsing unchanged) over the descriptor of an ImageFile, which names the very file
// that was opened and checked. Reads go through a buffer inside the stream with positioned
// reads: LibRaw asks for the position after nearly every field of a header, which std::filebuf
// answers with a system call each time, and LibRaw's own stream opens the file again and
// allocates a buffer for every header read.
//
// LibRaw does not own a stream it is given (LibRaw::open_datastream): the stream must outlive
// LibRaw's use of it, up to its recycle().

#include "imaging/codecs/FileBytes.hpp"

#include <array>
#include <cstdint>
#include <libraw/libraw.h>
#include <streambuf>

namespace imaging {

// A read-only stream buffer over an ImageFile: positioned reads into a buffer of its own, so that
// seeking and asking for the position cost no system call. Like std::filebuf it reports a read
// error as the end of the file, and seeking past the end succeeds (the next read finds nothing).
class ImageFileBuffer : public std::streambuf {
public:
  explicit ImageFileBuffer(const ImageFile& file);

protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* into, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override;
  pos_type seekpos(pos_type target, std::ios_base::openmode) override;

private:
  std::int64_t position() const;
  pos_type seekTo(std::int64_t target);
  std::size_t readAt(std::int64_t offset, char* into, std::size_t count) const;

  const ImageFile& file_;
  // The file offset of the buffer's first byte.
  std::int64_t start_ = 0;
  std::array<char, 8192> buffer_;
};

class RawFileStream : public LibRaw_file_datastream {
public:
  // Reads `file`, which must outlive the stream.
  explicit RawFileStream(const ImageFile& file);
  ~RawFileStream() override;
  RawFileStream(const RawFileStream&) = delete;
  RawFileStream& operator=(const RawFileStream&) = delete;

private:
  ImageFileBuffer buffer_;
};

} // namespace imaging
