#include "pelorin/previews/ImageKey.hpp"

#include "pelorin/kit/NumberText.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>

namespace pelorin {

ImageKey::ImageKey(const ostrel::Photo& photo, std::optional<int> limit)
    : id(photo.id), path(photo.path), stamp(photo.stamp), recipe(photo.recipe), limit(limit) {}

namespace {

// The recipe as compact JSON with sorted keys, in Base64; empty when the recipe cannot be
// written (a NaN in a damaged record), so that such a photo still gets a name.
std::string recipeText(const ostrel::Recipe& recipe) {
  std::string json;
  try {
    json = ostrel::toJson(recipe, ostrel::KeyOrder::sorted);
  } catch (const ostrel::JsonError&) {
    return {};
  }
  return QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size()))
      .toBase64()
      .toStdString();
}

} // namespace

std::string previewKeyText(const ostrel::Photo& photo) {
  const double seconds = photo.stamp ? photo.stamp->date.seconds + ostrel::Date::unixOffset : 0.0;
  const std::int64_t bytes = photo.stamp ? photo.stamp->bytes : 0;
  std::string text = photo.id.text();
  text += '-';
  text += photo.path;
  text += '-';
  text += NumberText::shortestPointed(seconds);
  text += '-';
  std::array<char, 24> digits{};
  text.append(digits.data(),
              std::to_chars(digits.data(), digits.data() + digits.size(), bytes).ptr);
  text += '-';
  text += recipeText(photo.recipe);
  return text;
}

std::string previewFileName(const ostrel::Photo& photo) {
  const std::string text = previewKeyText(photo);
  // The toolkit's own SHA-256, which needs no cryptography library loaded at start: the first
  // grid paint names every visible photo's thumbnail file.
  return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                  QCryptographicHash::Sha256)
             .toHex()
             .toStdString() +
         ".jpg";
}

} // namespace pelorin
