#include "ostrel/intake/XMP.hpp"

#include "ostrel/base/Files.hpp"
#include "ostrel/base/Text.hpp"

#include <cerrno>
#include <charconv>
#include <expat.h>
#include <map>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unordered_map>
#include <utility>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view rdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view dcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view xmpNamespace = "http://ns.adobe.com/xap/1.0/";

// Expat joins a namespace URI and a local name with this character. It cannot occur in an XML
// name, so the text after its last occurrence is always the local name.
constexpr XML_Char nameSeparator = '\x01';

constexpr std::string_view sidecarExtensions[] = {"xmp", "XMP"};

// --- Checks on the raw packet text ------------------------------------------------------------

// The length in bytes of the white space character at `at` of the declaration test (tab, line
// feed, form feed, carriage return and the Unicode separators: what a regular expression's \s
// stands for), or 0 when the character there is none.
std::size_t spaceLength(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto next = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, next, length, c);
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') {
    return 1;
  }
  if (c < 0) {
    return 0;
  }
  const auto type = u_charType(c);
  const bool separator =
      type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
  return separator ? static_cast<std::size_t>(next) - at : 0;
}

// Skips the white space of the declaration test (tab, line feed, form feed, carriage return and
// the Unicode separators), the same set a regular expression's \s stands for.
std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const std::size_t length = spaceLength(text, at);
    if (length == 0) {
      break;
    }
    at += length;
  }
  return at;
}

bool isQuote(char c) {
  return c == '"' || c == '\'';
}

// Whether an encoding named after "encoding=" at `at` is anything but UTF-8 in quotes; `text`
// is ASCII-lower-cased.
bool namesForeignEncoding(std::string_view text, std::size_t at) {
  at = skipSpace(text, at);
  if (at >= text.size() || text[at] != '=') {
    return false;
  }
  at = skipSpace(text, at + 1);
  if (at >= text.size() || !isQuote(text[at])) {
    return false;
  }
  ++at;
  const bool utf8 = text.substr(at, 5) == "utf-8" && at + 5 < text.size() && isQuote(text[at + 5]);
  return !utf8;
}

// Searches anywhere in the text for an XML declaration ("<?xml", white space, then up to the next
// question mark) that names an encoding other than UTF-8. Letters compare case-insensitively.
// Each declaration's scan stops at the next "?", so the whole search stays linear.
bool declaresForeignEncoding(std::string_view packet) {
  const std::string lowered = Text::asciiLowercased(packet);
  const std::string_view text = lowered;
  for (std::size_t at = text.find("<?xml"); at != std::string_view::npos;
       at = text.find("<?xml", at + 1)) {
    const std::size_t afterName = at + 5;
    if (afterName >= text.size() || spaceLength(text, afterName) == 0) {
      continue;
    }
    const std::size_t start = afterName + spaceLength(text, afterName);
    // The search for the word stays inside this declaration, so that many declarations without
    // an encoding cannot make the scan quadratic.
    const std::string_view declaration =
        text.substr(0, std::min(text.find('?', start), text.size()));
    for (std::size_t word = declaration.find("encoding", start); word != std::string_view::npos;
         word = declaration.find("encoding", word + 1)) {
      if (namesForeignEncoding(text, word + 8)) {
        return true;
      }
    }
  }
  return false;
}

void refuseUnsupported(std::string_view data) {
  const bool refused =
      data.size() > XMP::sizeLimit || data.find('\0') != std::string_view::npos ||
      !Text::isValidUtf8(data) || data.find("<!DOCTYPE") != std::string_view::npos ||
      data.find("<!ENTITY") != std::string_view::npos || declaresForeignEncoding(data);
  if (refused) {
    throw OstrelError("不支持的 XMP 内容");
  }
}

// --- Marks --------------------------------------------------------------------------------------

// A rating is a decimal integer with an optional sign and nothing else; only 1 to 5 count.
std::optional<int> parseRating(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (value < 1 || value > 5) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// The keywords of a photo as a set of texts: canonically equivalent spellings are one keyword,
// and the members come out in ascending order of their normalized text.
class KeywordSet {
public:
  explicit KeywordSet(const std::vector<SharedText>& keywords) {
    for (const auto& keyword : keywords) {
      insert(keyword);
    }
  }

  void insert(const std::string& keyword) { members_.try_emplace(Text::nfc(keyword), keyword); }
  std::size_t size() const { return members_.size(); }
  bool contains(const std::string& keyword) const { return members_.contains(Text::nfc(keyword)); }

  std::vector<SharedText> sorted() const {
    std::vector<SharedText> result;
    result.reserve(members_.size());
    for (const auto& [key, keyword] : members_) {
      result.push_back(keyword);
    }
    return result;
  }

private:
  std::map<std::string, std::string> members_;
};

// --- The document walk
// ----------------------------------------------------------------------------

struct Name {
  std::string_view space;
  std::string_view local;

  bool is(std::string_view wantedSpace, std::string_view wantedLocal) const {
    return space == wantedSpace && local == wantedLocal;
  }
};

Name splitName(const XML_Char* raw) {
  const std::string_view name(raw);
  const std::size_t cut = name.rfind(nameSeparator);
  if (cut == std::string_view::npos) {
    return {{}, name};
  }
  return {name.substr(0, cut), name.substr(cut + 1)};
}

// What an open element means to the reader, decided from its name and its parent's role.
enum class Role { other, wrapper, rdf, description, rating, label, subject, bag, item };

// The values read from one rdf:Description: each property is its xmp attribute, else the text of
// its first xmp child element.
struct Description {
  std::optional<std::string> ratingAttribute;
  std::optional<std::string> labelAttribute;
  std::optional<std::string> ratingElement;
  std::optional<std::string> labelElement;

  std::optional<std::string> rating() const {
    return ratingAttribute ? ratingAttribute : ratingElement;
  }
  std::optional<std::string> label() const {
    return labelAttribute ? labelAttribute : labelElement;
  }
};

// Receives Expat's callbacks and merges the marks of every rdf:Description into a copy of the
// photo, in document order. A refusal found while walking is kept and raised only after the
// whole document parsed, so a syntax error anywhere still reads as a syntax error.
class PacketWalk {
public:
  PacketWalk(const Photo& photo)
      : original_(photo), result_(photo), keywords_(photo.keywords),
        originalKeywordCount_(keywords_.size()) {}

  void parse(std::string_view data);
  Photo finish();

private:
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<PacketWalk*>(self)->start(name, attributes);
  }
  static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<PacketWalk*>(self)->end(); }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    static_cast<PacketWalk*>(self)->text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    static_cast<PacketWalk*>(self)->refuseDeclaration();
  }
  static void XMLCALL onEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<PacketWalk*>(self)->refuseDeclaration();
  }
  static int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
    return XML_STATUS_ERROR;
  }

  void start(const XML_Char* rawName, const XML_Char** attributes);
  void end();
  void text(std::string_view text);
  void refuseDeclaration();

  Role roleOf(const Name& name) const;
  void readAttributes(const XML_Char** attributes);
  void finishDescription();
  void addKeyword(const std::string& text);
  void refuse(const char* message) {
    if (!refusal_) {
      refusal_ = message;
    }
  }

  const Photo& original_;
  Photo result_;
  KeywordSet keywords_;
  std::size_t originalKeywordCount_;

  XML_Parser parser_ = nullptr;
  std::vector<Role> open_;
  bool sawRoot_ = false;
  bool sawDeclaration_ = false;
  int rdfElements_ = 0;
  Description description_;
  // Text content of the element being captured (a property element or a list item); the index
  // is the depth of that element in `open_`.
  std::optional<std::size_t> captureDepth_;
  std::string capture_;
  std::optional<std::string> refusal_;
};

void PacketWalk::parse(std::string_view data) {
  // The encoding is fixed to UTF-8 whatever the document declares; the text was checked to be
  // valid UTF-8 before.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", nameSeparator);
  if (!parser) {
    throw std::bad_alloc();
  }
  parser_ = parser;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, &PacketWalk::onStart, &PacketWalk::onEnd);
  XML_SetCharacterDataHandler(parser, &PacketWalk::onText);
  XML_SetStartDoctypeDeclHandler(parser, &PacketWalk::onDoctype);
  XML_SetEntityDeclHandler(parser, &PacketWalk::onEntity);
  XML_SetExternalEntityRefHandler(parser, &PacketWalk::onExternalEntity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

  const auto status = XML_Parse(parser, data.data(), static_cast<int>(data.size()), XML_TRUE);
  const XML_LChar* reason = XML_ErrorString(XML_GetErrorCode(parser));
  const std::string error = reason ? reason : "XML error";
  XML_ParserFree(parser);
  parser_ = nullptr;

  if (sawDeclaration_) {
    throw OstrelError("XMP 格式无效");
  }
  if (status != XML_STATUS_OK) {
    throw XMP::ParseError(error);
  }
}

Photo PacketWalk::finish() {
  if (!sawRoot_) {
    throw OstrelError("XMP 格式无效");
  }
  if (rdfElements_ == 0) {
    throw OstrelError("缺少 XMP 数据");
  }
  if (refusal_) {
    throw OstrelError(*refusal_);
  }
  if (keywords_.size() > originalKeywordCount_) {
    result_.keywords = keywords_.sorted();
  }
  return std::move(result_);
}

void PacketWalk::refuseDeclaration() {
  sawDeclaration_ = true;
  XML_StopParser(parser_, XML_FALSE);
}

Role PacketWalk::roleOf(const Name& name) const {
  if (open_.empty()) {
    return name.is(rdfNamespace, "RDF") ? Role::rdf : Role::wrapper;
  }
  switch (open_.back()) {
  case Role::wrapper:
    return name.is(rdfNamespace, "RDF") ? Role::rdf : Role::other;
  case Role::rdf:
    return name.is(rdfNamespace, "Description") ? Role::description : Role::other;
  case Role::description:
    if (name.is(xmpNamespace, "Rating") && !description_.ratingElement) {
      return Role::rating;
    }
    if (name.is(xmpNamespace, "Label") && !description_.labelElement) {
      return Role::label;
    }
    return name.is(dcNamespace, "subject") ? Role::subject : Role::other;
  case Role::subject:
    return name.is(rdfNamespace, "Bag") ? Role::bag : Role::other;
  case Role::bag:
    return name.is(rdfNamespace, "li") ? Role::item : Role::other;
  default:
    return Role::other;
  }
}

void PacketWalk::start(const XML_Char* rawName, const XML_Char** attributes) {
  sawRoot_ = true;
  const Role role = roleOf(splitName(rawName));
  switch (role) {
  case Role::rdf:
    ++rdfElements_;
    break;
  case Role::description:
    description_ = {};
    readAttributes(attributes);
    break;
  case Role::rating:
  case Role::label:
  case Role::item:
    captureDepth_ = open_.size();
    capture_.clear();
    break;
  default:
    break;
  }
  open_.push_back(role);
}

void PacketWalk::readAttributes(const XML_Char** attributes) {
  for (std::size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) {
    const Name name = splitName(attributes[i]);
    if (name.is(xmpNamespace, "Rating")) {
      description_.ratingAttribute = attributes[i + 1];
    } else if (name.is(xmpNamespace, "Label")) {
      description_.labelAttribute = attributes[i + 1];
    }
  }
}

void PacketWalk::text(std::string_view text) {
  if (captureDepth_) {
    capture_.append(text);
  }
}

void PacketWalk::end() {
  const Role role = open_.back();
  open_.pop_back();
  if (!captureDepth_ || *captureDepth_ == open_.size()) {
    captureDepth_.reset();
  }
  switch (role) {
  case Role::rating:
    description_.ratingElement = std::move(capture_);
    break;
  case Role::label:
    description_.labelElement = std::move(capture_);
    break;
  case Role::item:
    addKeyword(capture_);
    break;
  case Role::description:
    finishDescription();
    break;
  default:
    break;
  }
  if (!captureDepth_) {
    capture_.clear();
  }
}

void PacketWalk::finishDescription() {
  const auto& edited = original_.editedFields;
  if (!edited.contains("rating") && result_.rating == 0) {
    if (const auto value = description_.rating()) {
      if (const auto rating = parseRating(Text::trimmed(*value))) {
        result_.rating = *rating;
      }
    }
  }
  if (!edited.contains("color") && result_.color.empty()) {
    if (const auto value = description_.label()) {
      const std::string label(Text::trimmed(*value));
      if (Text::characterCount(label) <= XMP::labelLimit) {
        result_.color = label;
      }
    }
  }
}

void PacketWalk::addKeyword(const std::string& text) {
  if (original_.editedFields.contains("keywords") || refusal_) {
    return;
  }
  const std::string keyword(Text::trimmed(text));
  if (!keyword.empty() && Text::characterCount(keyword) <= XMP::keywordLimit) {
    keywords_.insert(keyword);
  }
  if (keywords_.size() > XMP::keywordCountLimit) {
    refuse("关键词过多");
  }
}

// --- Sidecar lookup
// -------------------------------------------------------------------------------

std::string stemOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart || dot + 1 == path.size()) {
    return path;
  }
  return path.substr(0, dot);
}

std::string describeChanges(const Photo& before, const Photo& after) {
  std::vector<std::string> parts;
  if (after.rating != before.rating) {
    parts.push_back(std::to_string(after.rating) + " 星");
  }
  if (after.color != before.color) {
    parts.push_back(after.color);
  }
  const KeywordSet had(before.keywords);
  for (const auto& keyword : after.keywords) {
    if (!had.contains(keyword)) {
      parts.push_back(keyword);
    }
  }
  std::string message;
  for (const auto& part : parts) {
    if (!message.empty()) {
      message += " · ";
    }
    message += part;
  }
  return message;
}

} // namespace

std::vector<XMP::Row> XMP::preview(const std::vector<Photo>& photos,
                                   const std::vector<Photo>& library, const CancelToken& cancel) {
  struct StemCount {
    int photos = 0;
    int raw = 0;
  };
  std::unordered_map<std::string, StemCount> stems;
  for (const auto& photo : library) {
    cancel.check();
    auto& count = stems[stemOf(photo.path)];
    ++count.photos;
    count.raw += photo.isRaw() ? 1 : 0;
  }

  std::vector<Row> rows;
  rows.reserve(photos.size());
  for (const auto& photo : photos) {
    cancel.check();
    const std::string stem = stemOf(photo.path);
    bool ambiguous = false;
    if (const auto found = stems.find(stem); found != stems.end() && found->second.photos > 1) {
      ambiguous = found->second.raw == 1 ? !photo.isRaw() : true;
    }
    rows.push_back(inspect(photo, stem, ambiguous));
  }
  return rows;
}

XMP::Row XMP::inspect(const Photo& photo, const fs::path& stem, bool ambiguous) {
  Row row{photo, std::nullopt, std::nullopt, {}};
  try {
    photo.checkOriginal();
  } catch (const OstrelError& error) {
    row.message = error.message;
    return row;
  }

  try {
    std::optional<std::string> data;
    for (const auto& base : {fs::path(photo.path).native(), stem.native()}) {
      for (const auto extension : sidecarExtensions) {
        const fs::path candidate = base + "." + std::string(extension);
        row.sidecar = candidate;
        data = read(candidate);
        if (data) {
          break;
        }
      }
      if (data) {
        break;
      }
    }
    if (!data) {
      row.sidecar.reset();
      row.message = "未找到 XMP";
      return row;
    }

    const auto name = row.sidecar->native();
    const bool stemSidecar = name == stem.native() + ".xmp" || name == stem.native() + ".XMP";
    if (stemSidecar && ambiguous) {
      row.message = "同名原片，已跳过";
      return row;
    }

    Photo merged = XMP::merged(photo, *data);
    if (merged == photo) {
      row.message = "无新增标记";
      return row;
    }
    row.message = describeChanges(photo, merged);
    row.update = std::move(merged);
  } catch (const OstrelError& error) {
    row.message = error.message;
  } catch (const std::exception&) {
    row.message = "无法解析 XMP";
  }
  return row;
}

std::optional<std::string> XMP::read(const fs::path& candidate) {
  std::string bytes;
  try {
    bytes = Files::readBounded(candidate, sizeLimit);
  } catch (const FileError& error) {
    switch (error.reason()) {
    case FileError::Reason::system:
      if (error.error() == ENOENT) {
        return std::nullopt;
      }
      throw OstrelError("无法读取 XMP");
    case FileError::Reason::symbolicLink:
      throw OstrelError("无法读取 XMP");
    case FileError::Reason::notRegularFile:
      throw OstrelError("XMP 不是普通文件");
    case FileError::Reason::tooLarge:
      throw OstrelError("XMP 超过 2 MB");
    case FileError::Reason::changed:
      throw OstrelError("XMP 文件不完整");
    }
    throw;
  }
  if (bytes.empty()) {
    throw OstrelError("XMP 文件不完整");
  }
  return bytes;
}

Photo XMP::merged(const Photo& photo, std::string_view data) {
  refuseUnsupported(data);
  PacketWalk walk(photo);
  walk.parse(data);
  return walk.finish();
}

} // namespace ostrel
