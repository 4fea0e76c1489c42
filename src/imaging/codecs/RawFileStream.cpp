/*
 * Serves LibRaw's reads from an ImageFile through one fixed buffer. The logical position is
 * `start_` plus how far the get pointer has advanced, so refills, direct reads and seeks must
 * change `start_` and the get area together. Seeks do no file reads; the next underflow or xsgetn
 * fetches from the new place.
 */
#include "imaging/codecs/RawFileStream.hpp"

#include "imaging/Error.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

ImageFileBuffer::ImageFileBuffer(const ImageFile& file) : file_(file) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

ImageFileBuffer::int_type ImageFileBuffer::underflow() {
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  // Must come before `setg`, since position() still needs the old pointers: with `start_` 0 and
  // all 8192 bytes consumed, the new start is 8192.
  start_ = position();
  const std::size_t got = readAt(start_, buffer_.data(), buffer_.size());
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize ImageFileBuffer::xsgetn(char* into, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    const std::streamsize buffered = egptr() - gptr();
    if (buffered > 0) {
      const std::streamsize take = std::min(buffered, count - done);
      std::memcpy(into + done, gptr(), static_cast<std::size_t>(take));
      // `take` never exceeds what the buffer holds, so the cast to int cannot overflow.
      gbump(static_cast<int>(take));
      done += take;
      continue;
    }
    const std::streamsize left = count - done;
    // A remainder smaller than the buffer refills it and loops back to copy: 100 bytes go this
    // way, while 10000 with nothing buffered are read directly.
    if (left < static_cast<std::streamsize>(buffer_.size())) {
      if (traits_type::eq_int_type(underflow(), traits_type::eof()))
        break;
      continue;
    }
    // A large read (raw data) goes straight into the caller's memory.
    const std::int64_t at = position();
    const std::size_t got = readAt(at, into + done, static_cast<std::size_t>(left));
    // These bytes never entered the buffer, so the get area is emptied and `start_` alone carries
    // the position.
    start_ = at + static_cast<std::int64_t>(got);
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    done += static_cast<std::streamsize>(got);
    if (got < static_cast<std::size_t>(left))
      break;
  }
  return done;
}

ImageFileBuffer::pos_type ImageFileBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                   std::ios_base::openmode) {
  std::int64_t base = 0;
  if (way == std::ios_base::cur)
    base = position();
  else if (way == std::ios_base::end)
    base = file_.size();
  return seekTo(base + offset);
}

ImageFileBuffer::pos_type ImageFileBuffer::seekpos(pos_type target, std::ios_base::openmode) {
  return seekTo(static_cast<std::int64_t>(target));
}

std::int64_t ImageFileBuffer::position() const {
  return start_ + (gptr() - eback());
}

ImageFileBuffer::pos_type ImageFileBuffer::seekTo(std::int64_t target) {
  if (target < 0)
    return pos_type(off_type(-1));
  const std::int64_t held = egptr() - eback();
  // The end of the held bytes counts as inside: with `start_` 8192 and 8192 bytes held, targets
  // 8192 to 16384 only move the pointer, and at 16384 the next read refills from there.
  if (target >= start_ && target <= start_ + held) {
    setg(eback(), eback() + (target - start_), egptr());
  } else {
    start_ = target;
    setg(buffer_.data(), buffer_.data(), buffer_.data());
  }
  return pos_type(off_type(target));
}

// What the file holds there; nothing once it cannot be read.
std::size_t ImageFileBuffer::readAt(std::int64_t offset, char* into, std::size_t count) const {
  try {
    return file_.readAt(offset, into, count);
  } catch (const ImagingError&) {
    return 0;
  }
}

// The base opens nothing for an empty name; its stream, name and size are then ours to set. The
// stream buffer is a member rather than the base's own allocation, so the base must not delete
// it.
RawFileStream::RawFileStream(const ImageFile& file) : LibRaw_file_datastream(""), buffer_(file) {
  f.reset(&buffer_);
  filename = file.libraryPath();
  _fsize = file.size();
}

RawFileStream::~RawFileStream() {
  // This body runs before `buffer_` and the base are destroyed, so the base finds `f` empty.
  [[maybe_unused]] std::streambuf* const own = f.release();
}

} // namespace imaging
