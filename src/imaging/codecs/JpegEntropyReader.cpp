#include "imaging/codecs/JpegEntropyReader.hpp"

#include "imaging/Error.hpp"

#include <cstring>

namespace imaging::jpeg {
namespace {

constexpr int restart0 = 0xD0;

bool isRestart(int marker) {
  return marker >= restart0 && marker <= restart0 + 7;
}

// Whether any of the eight bytes is 0xFF (a stuffed pair or a marker to look at).
bool hasMarkerByte(std::uint64_t word) {
  const std::uint64_t inverted = ~word;
  constexpr std::uint64_t ones = 0x0101010101010101u;
  return ((inverted - ones) & word & (ones << 7)) != 0;
}

} // namespace

void corruptJpeg(const std::string& what) {
  throw ImagingError("cannot decode JPEG: " + what);
}

void HuffmanTable::read(std::span<const std::uint8_t> segment, std::size_t& at) {
  if (segment.size() - at < 16)
    corruptJpeg("Huffman table cut short");
  std::array<int, 17> counts{};
  int total = 0;
  for (int length = 1; length <= 16; ++length)
    total += counts[length] = segment[at++];
  if (total > 256 || static_cast<std::size_t>(total) > segment.size() - at)
    corruptJpeg("bogus Huffman table");
  for (int i = 0; i < total; ++i)
    symbols_[i] = segment[at++];
  symbolCount_ = total;
  fast_.fill(0);
  // Canonical codes: each length's codes follow the previous length's, doubled; a length whose
  // codes reach all ones overflows (the all-ones code is reserved).
  std::int32_t code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    symbolOffset_[length] = index - code;
    for (int i = 0; i < counts[length]; ++i, ++code, ++index)
      if (length <= 8)
        for (int suffix = 0; suffix < 1 << (8 - length); ++suffix)
          fast_[static_cast<std::size_t>(code << (8 - length) | suffix)] =
              static_cast<std::uint16_t>(length << 8 | symbols_[index]);
    if (code >= std::int32_t{1} << length)
      corruptJpeg("bogus Huffman table");
    maxCode_[length] = counts[length] > 0 ? code - 1 : -1;
    code <<= 1;
  }
  defined_ = true;
}

bool HuffmanTable::fitsDc() const {
  for (int i = 0; i < symbolCount_; ++i)
    if (symbols_[i] > 15)
      return false;
  return true;
}

std::uint32_t AcTable::entry(int symbol, int length, std::optional<int> value) {
  const int run = symbol >> 4;
  const int size = symbol & 15;
  // As in libjpeg, a symbol without value bits ends the block unless it is the run of 16.
  const int step = size == 0 && run != 15 ? endStep : run + 1;
  const int taken = value ? length + size : length;
  return static_cast<std::uint32_t>(length + size) |
         static_cast<std::uint32_t>(taken) << takenShift |
         static_cast<std::uint32_t>(step) << stepShift |
         static_cast<std::uint32_t>(value.value_or(0)) << valueShift;
}

AcTable::AcTable(const HuffmanTable& table) : table_(&table) {
  // The canonical codes again (HuffmanTable::read has checked them), each with every value its
  // bits can hold where code and value fit the look-ahead together.
  std::int32_t code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = table.maxCode_[length] < 0 ? 0 : table.maxCode_[length] - code + 1;
    for (int i = 0; i < count; ++i, ++code, ++index) {
      if (length > lookahead)
        continue;
      const int symbol = table.symbols_[static_cast<std::size_t>(index)];
      const int size = symbol & 15;
      if (length + size > lookahead) {
        const int spare = lookahead - length;
        for (int suffix = 0; suffix < 1 << spare; ++suffix)
          entries_[static_cast<std::size_t>(code << spare | suffix)] =
              entry(symbol, length, std::nullopt);
        continue;
      }
      const int spare = lookahead - length - size;
      for (int bits = 0; bits < 1 << size; ++bits) {
        // libjpeg's extension of the value's bits to a signed value.
        const int value = size > 0 && bits < 1 << (size - 1) ? bits - (1 << size) + 1 : bits;
        for (int suffix = 0; suffix < 1 << spare; ++suffix)
          entries_[static_cast<std::size_t>((code << size | bits) << spare | suffix)] =
              entry(symbol, length, value);
      }
    }
    code <<= 1;
  }
  constexpr int window = 1 << lookahead;
  for (int bits = 0; bits < window; ++bits) {
    int used = 0;
    int reach = 0;
    int advance = 0;
    for (;;) {
      // The look-up of the bits left, zeros below them: its symbol is theirs when code and value
      // lie in them.
      const std::uint32_t next = entries_[static_cast<std::size_t>((bits << used) & (window - 1))];
      const int total = static_cast<int>(next & bitsMask);
      if (next == 0 || static_cast<int>(next >> takenShift & bitsMask) != total ||
          used + total > lookahead)
        break;
      used += total;
      const int step = static_cast<int>(next >> stepShift & stepMask);
      if (step == endStep) {
        reach += 1;
        advance += endStep;
        break;
      }
      reach += step;
      advance += step;
    }
    if (used > 0)
      groups_[static_cast<std::size_t>(bits)] = static_cast<std::uint32_t>(used) |
                                                static_cast<std::uint32_t>(reach) << reachShift |
                                                static_cast<std::uint32_t>(advance) << advanceShift;
  }
}

// Keeps up to 64 bits ahead; stops at a marker, which stays in the file for the marker parser.
void EntropyReader::fill() {
  while (count_ <= 56 && !atMarker_) {
    // Eight bytes without a 0xFF among them are all data: as many as fit go in at once.
    if (file_.size() - position_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, file_.data() + position_, 8);
      if (!hasMarkerByte(word)) {
        word = __builtin_bswap64(word); // the first byte is the most significant
        const int bytes = (64 - count_) / 8;
        buffer_ = bytes == 8 ? word : buffer_ << (8 * bytes) | word >> (64 - 8 * bytes);
        count_ += 8 * bytes;
        position_ += static_cast<std::size_t>(bytes);
        continue;
      }
    }
    if (position_ >= file_.size())
      corruptJpeg("premature end of data");
    const std::uint8_t byte = file_[position_];
    if (byte == 0xFF) {
      std::size_t next = position_ + 1;
      while (next < file_.size() && file_[next] == 0xFF)
        ++next;
      if (next >= file_.size())
        corruptJpeg("premature end of data");
      if (file_[next] != 0) {
        atMarker_ = true;
        position_ = next - 1;
        return;
      }
      position_ = next + 1;
    } else {
      ++position_;
    }
    buffer_ = buffer_ << 8 | byte;
    count_ += 8;
  }
}

void EntropyReader::ensure(int n) {
  if (count_ >= n)
    return;
  fill();
  if (count_ >= n)
    return;
  // The data ended at a marker: the missing bits are zeros. Reading ahead into them is harmless;
  // the data has run short only once a symbol takes one of them (consume).
  buffer_ <<= 32;
  count_ += 32;
  padding_ += 32;
}

void EntropyReader::consume(int n) {
  count_ -= n;
  if (count_ < padding_)
    exhausted_ = true;
}

int EntropyReader::bits(int n) {
  if (n == 0)
    return 0;
  ensure(n);
  consume(n);
  return static_cast<int>(buffer_ >> count_) & ((1 << n) - 1);
}

int EntropyReader::decode(const HuffmanTable& table) {
  ensure(16);
  const auto peek = static_cast<std::uint32_t>(buffer_ >> (count_ - 16)) & 0xFFFF;
  if (const std::uint16_t entry = table.fast_[peek >> 8]; entry != 0) {
    consume(entry >> 8);
    return entry & 0xFF;
  }
  for (int length = 9; length <= 16; ++length) {
    const auto code = static_cast<std::int32_t>(peek >> (16 - length));
    if (code <= table.maxCode_[length]) {
      consume(length);
      const std::int32_t index = code + table.symbolOffset_[length];
      if (index >= 0 && index < table.symbolCount_)
        return table.symbols_[index];
      if (strict_)
        corruptJpeg("bad Huffman code");
      return 0;
    }
  }
  if (strict_)
    corruptJpeg("bad Huffman code");
  consume(16);
  return 0;
}

void EntropyReader::readAc(const AcTable& table, std::int16_t* zigzag) {
  // The hot loop of a thumbnail: the bit buffer is held in locals, refilled here from data
  // without a 0xFF, and written back only for the general refill and for long codes.
  std::uint64_t buffer = buffer_;
  int count = count_;
  const auto refill = [&] {
    if (!atMarker_ && file_.size() - position_ >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, file_.data() + position_, 8);
      if (!hasMarkerByte(word)) {
        // As many whole bytes as fit, the first the most significant.
        const int bytes = (63 - count) >> 3;
        buffer = buffer << (8 * bytes) | __builtin_bswap64(word) >> (64 - 8 * bytes);
        count += 8 * bytes;
        position_ += static_cast<std::size_t>(bytes);
        return;
      }
    }
    buffer_ = buffer;
    count_ = count;
    ensure(31);
    buffer = buffer_;
    count = count_;
  };
  constexpr std::uint32_t peekMask = (1u << AcTable::lookahead) - 1;
  int k = 1;
  while (k < 64) {
    // A code and its value take at most 16 + 15 bits.
    if (count < 31)
      refill();
    const auto peek = static_cast<std::uint32_t>(buffer >> (count - AcTable::lookahead)) & peekMask;
    if (zigzag == nullptr) {
      // Whole symbols at once, while they stay inside the block.
      const std::uint32_t group = table.groups_[peek];
      if (group != 0 &&
          k + static_cast<int>(group >> AcTable::reachShift & AcTable::reachMask) <= 64) {
        count -= static_cast<int>(group & AcTable::bitsMask);
        k += static_cast<int>(group >> AcTable::advanceShift);
        continue;
      }
    }
    std::uint32_t entry = table.entries_[peek];
    if (entry == 0) {
      // A code longer than the look-ahead: its value's bits are left to read below.
      buffer_ = buffer;
      count_ = count;
      const int symbol = decode(*table.table_);
      buffer = buffer_;
      count = count_;
      entry = AcTable::entry(symbol, 0, std::nullopt);
    }
    k += static_cast<int>(entry >> AcTable::stepShift & AcTable::stepMask);
    if (zigzag == nullptr || k > 64) {
      count -= static_cast<int>(entry & AcTable::bitsMask);
      continue;
    }
    const int taken = static_cast<int>(entry >> AcTable::takenShift & AcTable::bitsMask);
    const int size = static_cast<int>(entry & AcTable::bitsMask) - taken;
    count -= taken;
    int value = static_cast<std::int32_t>(entry) >> AcTable::valueShift;
    if (size > 0) {
      const int bits = static_cast<int>(buffer >> (count - size)) & ((1 << size) - 1);
      count -= size;
      value = bits < 1 << (size - 1) ? bits - (1 << size) + 1 : bits;
    }
    zigzag[k - 1] = static_cast<std::int16_t>(value);
  }
  buffer_ = buffer;
  count_ = count;
  if (count_ < padding_)
    exhausted_ = true;
  // The end of the block takes k past 64 + 64; a run past the block's end stops short of that.
  if (k > 64 && k <= AcTable::endStep)
    corruptJpeg("bogus AC run");
}

void EntropyReader::seekMarker() {
  position_ = nextMarker(file_, position_);
  atMarker_ = true;
}

// libjpeg's resynchronisation: the expected marker (or one too far off to make sense of) is read
// and decoding goes on; an earlier one is skipped; the next two, or any other marker, stay for
// later, and the data until then reads as exhausted.
void EntropyReader::restart(int expected) {
  buffer_ = 0;
  count_ = 0;
  padding_ = 0;
  for (;;) {
    if (!atMarker_)
      seekMarker();
    const int marker = file_[position_ + 1];
    const auto offset = [&](int by) { return restart0 + ((expected + by) & 7); };
    bool skip = false;
    bool leave = false;
    if (marker < 0xC0)
      skip = true;
    else if (!isRestart(marker))
      leave = true;
    else if (marker == offset(1) || marker == offset(2))
      leave = true;
    else if (marker == offset(-1) || marker == offset(-2))
      skip = true;
    if (leave)
      break;
    position_ += 2;
    atMarker_ = false;
    if (!skip)
      break;
  }
  exhausted_ = atMarker_;
}

std::size_t nextMarker(std::span<const std::uint8_t> file, std::size_t position) {
  for (;;) {
    while (position < file.size() && file[position] != 0xFF)
      ++position;
    std::size_t next = position + 1;
    while (next < file.size() && file[next] == 0xFF)
      ++next;
    if (next >= file.size())
      corruptJpeg("premature end of data");
    if (file[next] != 0)
      return next - 1;
    position = next + 1;
  }
}

std::size_t skipEntropyData(std::span<const std::uint8_t> file, std::size_t position) {
  for (;;) {
    position = nextMarker(file, position);
    if (!isRestart(file[position + 1]))
      return position;
    position += 2;
  }
}

} // namespace imaging::jpeg
