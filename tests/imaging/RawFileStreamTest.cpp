// The stream LibRaw reads raws through answers every request as LibRaw's own file stream does on
// the same file: reads within, across and beyond its buffer, seeks from each origin and past the
// end, characters, lines and numbers.

#include "imaging/codecs/RawFileStream.hpp"

#include "fixtures/TempDir.hpp"
#include "imaging/codecs/FileBytes.hpp"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace imaging;

namespace {

using Step = std::function<std::string(LibRaw_abstract_datastream&)>;

Step readBytes(std::size_t size, std::size_t count) {
  return [=](LibRaw_abstract_datastream& s) {
    std::string bytes(size * count, '\0');
    const int got = s.read(bytes.data(), size, count);
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)) * size);
    return "read " + std::to_string(got) + " " + bytes;
  };
}

Step seek(long long offset, int whence) {
  return [=](LibRaw_abstract_datastream& s) {
    const int failed = s.seek(offset, whence);
    return "seek " + std::to_string(failed) + " at " + std::to_string(s.tell());
  };
}

Step line(int size) {
  return [=](LibRaw_abstract_datastream& s) {
    std::string text(static_cast<std::size_t>(size) + 8, '#');
    const char* got = s.gets(text.data(), size);
    return got == nullptr ? std::string("no line") : "line " + std::string(got);
  };
}

std::string number(LibRaw_abstract_datastream& s, const char* format) {
  if (format[1] == 'd') {
    int value = -1;
    const int got = s.scanf_one(format, &value);
    return "int " + std::to_string(got) + " " + std::to_string(value);
  }
  float value = -1;
  const int got = s.scanf_one(format, &value);
  return "float " + std::to_string(got) + " " + std::to_string(value);
}

} // namespace

TEST(RawFileStreamTest, AnswersAsLibRawsOwnFileStream) {
  fixtures::TempDir dir;
  std::string content = "  42 -7.25 first line\nsecond\n" + std::string(300, 'x') + "\n";
  for (int i = 0; content.size() < 40000; ++i)
    content.push_back(static_cast<char>(i * 7 % 251));
  const auto path = dir.write("file.raw", content);

  const std::vector<Step> steps = {
      [](LibRaw_abstract_datastream& s) {
        return "size " + std::to_string(s.size()) + " at " + std::to_string(s.tell());
      },
      [](LibRaw_abstract_datastream& s) { return number(s, "%d"); },
      [](LibRaw_abstract_datastream& s) { return number(s, "%f"); },
      [](LibRaw_abstract_datastream& s) { return "char " + std::to_string(s.get_char()); },
      line(64),
      line(64),
      line(40),  // longer than the room for it
      line(400), // the rest of it
      readBytes(1, 10),
      readBytes(4, 3),
      seek(100, SEEK_SET),
      readBytes(1, 9000), // across the buffer's end
      seek(-10, SEEK_CUR),
      readBytes(2, 7),
      seek(0, SEEK_SET),
      readBytes(1, 20000), // larger than the buffer
      [](LibRaw_abstract_datastream& s) { return "char " + std::to_string(s.get_char()); },
      seek(-5, SEEK_END),
      readBytes(1, 10), // only five are left
      [](LibRaw_abstract_datastream& s) { return "eof " + std::to_string(s.eof()); },
      seek(50000, SEEK_SET), // past the end
      readBytes(1, 4),
      [](LibRaw_abstract_datastream& s) {
        return "eof " + std::to_string(s.eof()) + " char " + std::to_string(s.get_char());
      },
      line(10),
      seek(12, SEEK_SET),
      [](LibRaw_abstract_datastream& s) { return number(s, "%d"); },
      seek(39990, SEEK_SET),
      readBytes(3, 5), // a partial last item
  };

  LibRaw_file_datastream theirs(path.c_str());
  const ImageFile file(path);
  RawFileStream ours(file);
  ASSERT_TRUE(theirs.valid());
  ASSERT_TRUE(ours.valid());
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(steps[i](ours), steps[i](theirs)) << "step " << i;
}
