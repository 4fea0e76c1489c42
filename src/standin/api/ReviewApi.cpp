/*
 * Answers a photo's reviews, making and storing them when none are stored yet. reviews checks the
 * right and loads the photo, its shape and any stored set in one read. On a miss it measures the
 * tone of the thumbnail, has makeReviews build the rows and stores them in a write that looks
 * again first. The note helpers pick fixed sentences by thresholds on tone and shape, so for the
 * same title and picture two runs differ only in row ids and creation time.
 */
#include "standin/api/ReviewApi.hpp"

#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Pictures.hpp"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

constexpr std::string_view toneAssistant = "光影评片助手";
constexpr std::string_view colorAssistant = "色彩顾问";
// ratingMax has to match the 5 that makeReviews passes to scaled for this assistant, and the
// section's field names the "mood" key written into its fullResponse.
constexpr std::string_view colorTemplate =
    R"({"display":{"ratingMax":5,"sections":[{"field":"mood","label":"氛围"}]}})";
// The long side the look is judged at: enough for averages, cheap to decode.
constexpr int judgedEdge = 64;

// Takes a fraction and rounds to a whole percent: 0.346 becomes "35%".
std::string percent(double value) {
  return std::to_string(static_cast<int>(std::lround(value * 100))) + "%";
}

// The lower bound is 1, so even a quality of 0 earns one point. With max 10, 0.66 rounds to 7.
int scaled(double quality, int max) {
  return std::clamp(static_cast<int>(std::lround(quality * max)), 1, max);
}

// Integer arithmetic, multiplying before dividing because 5 / 4 alone would be 1. At a height of
// 1000 the bound is 1250: a width of 1250 still counts as nearly square, 1251 as landscape. The 1
// by 1 that reviews passes for an unknown size also lands in the square case.
std::string compositionNote(int width, int height) {
  if (width > height * 5 / 4) {
    return "横幅构图，视线沿水平方向展开，主体位于画面三分线附近。";
  }
  if (height > width * 5 / 4) {
    return "竖幅构图，纵向延伸感强，适合表现高度与层次。";
  }
  return "接近方形的构图，画面稳定，主体居中。";
}

// Both bounds belong to the middle case: a saturation of exactly 0.15 or 0.4 reads as natural.
std::string colorNote(const Tone& tone) {
  if (tone.saturation < 0.15) {
    return "色彩克制，接近黑白的质感，饱和度 " + percent(tone.saturation) + "。";
  }
  if (tone.saturation > 0.4) {
    return "色彩饱满鲜艳，饱和度 " + percent(tone.saturation) + "，注意避免溢色。";
  }
  return "色彩自然，饱和度 " + percent(tone.saturation) + "，冷暖搭配协调。";
}

std::string lightingNote(const Tone& tone) {
  if (tone.brightness < 0.35) {
    return "画面偏暗，平均亮度 " + percent(tone.brightness) + "，暗部层次仍有保留。";
  }
  if (tone.brightness > 0.65) {
    return "画面明亮通透，平均亮度 " + percent(tone.brightness) + "，高光略有溢出。";
  }
  return "曝光均衡，平均亮度 " + percent(tone.brightness) + "，明暗过渡自然。";
}

// Darkness is tested first, so a dark picture gets the quiet mood however strong its colours are.
std::string moodNote(const Tone& tone) {
  if (tone.brightness < 0.35) {
    return "安静而深沉，带着夜色的气息。";
  }
  return tone.saturation > 0.3 ? "热烈明快，充满生气。" : "平和舒缓，留有余韵。";
}

// The callback writes only keys and values; the braces around them come from here. The result is a
// finished JSON text that a row stores as a string.
std::string detailsText(const std::function<void(JsonWriter&)>& members) {
  return writeJson([&](JsonWriter& writer) {
    writer.StartObject();
    members(writer);
    writer.EndObject();
  });
}

void member(JsonWriter& writer, std::string_view key, std::string_view text) {
  writeKey(writer, key);
  writeString(writer, text);
}

void memberList(JsonWriter& writer, std::string_view key, const std::vector<std::string>& texts) {
  writeKey(writer, key);
  writer.StartArray();
  for (const auto& text : texts) {
    writeString(writer, text);
  }
  writer.EndArray();
}

// The picture of the photo's current revision, judged; a picture that cannot be read is grey.
Tone toneOfPhoto(Store& store, const PhotoRecord& photo) {
  const auto bytes = pictureBytes(store, photo.currentRevisionId, Variant::Thumbnail);
  const auto image = bytes ? decodeJpeg(*bytes, judgedEdge) : std::nullopt;
  return image ? toneOf(*image) : Tone{};
}

// An unset rating or appliedFields leaves its key out instead of writing null.
void writeRow(JsonWriter& writer, const ReviewRow& row) {
  writer.StartObject();
  member(writer, "id", row.id);
  member(writer, "photoId", row.photoId);
  member(writer, "createdAt", row.createdAt);
  writeKey(writer, "assistant");
  writer.StartObject();
  member(writer, "name", row.assistantName);
  writeOptional(writer, "templateConfig", row.templateConfig);
  writer.EndObject();
  if (row.rating) {
    writeKey(writer, "rating");
    writer.Int64(*row.rating);
  }
  writeOptional(writer, "title", row.title);
  writeOptional(writer, "description", row.description);
  writeOptional(writer, "commentary", row.commentary);
  writeOptional(writer, "technicalAdvice", row.technicalAdvice);
  writeOptional(writer, "fullResponse", row.fullResponse);
  if (row.appliedFields) {
    memberList(writer, "appliedFields", *row.appliedFields);
  }
  writer.EndObject();
}

Reply reviews(const Request& request, const User& user, Store& store) {
  const std::string id(request.param("id"));
  std::optional<PhotoRecord> photo;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<ReviewSet> found;
  // Right, photo, shape and stored reviews come from one read, so they describe the same state.
  // The optionals above carry them out of the callback and are filled only when the status is 0.
  const int refused = store.read([&](Database& database) {
    const int status =
        refusalStatus(photoRight(database, std::string_view(user.id), id), Right::Manage);
    if (status == 0) {
      // The dereference on the next line counts on the Manage right just checked, in this same
      // read, for the photo to exist.
      photo = findPhoto(database, id);
      if (const auto revision = findRevision(database, photo->currentRevisionId)) {
        width = revision->width;
        height = revision->height;
      }
      found = findReviews(database, id);
    }
    return status;
  });
  if (refused != 0) {
    return Reply::error(refused, refused == 404 ? "照片不存在" : "只有照片的管理者能查看评片");
  }
  if (!found) {
    // The thumbnail is fetched and decoded between the two store calls, which keeps that work out
    // of the write. A revision without a known size counts as 1 by 1.
    const ReviewSet made = makeReviews(id, photo->title, toneOfPhoto(store, *photo),
                                       width.value_or(1), height.value_or(1), store.now());
    // Two first reads at once store one set: the later one serves the set already there.
    found = store.write([&](Database& database) {
      if (auto stored = findReviews(database, id)) {
        return *stored;
      }
      storeReviews(database, id, made);
      return made;
    });
  }
  return Reply::json(200, writeJson([&](JsonWriter& writer) {
                       writer.StartObject();
                       member(writer, "id", found->replyId);
                       writeKey(writer, "aiReviews");
                       writer.StartArray();
                       for (const auto& row : found->rows) {
                         writeRow(writer, row);
                       }
                       writer.EndArray();
                       writer.EndObject();
                     }));
}

} // namespace

// Builds two rows from one tone: the first rates overall quality out of 10, the second saturation
// alone out of 5. In the quality sum, exposure weighs 0.4, contrast and saturation 0.3 each;
// contrast earns no more beyond 0.5 and saturation no more beyond 0.4.
ReviewSet makeReviews(std::string_view photoId, const std::optional<std::string>& title,
                      const Tone& tone, int width, int height, Millis now) {
  const std::string created = formatTimestamp(now);
  const std::string composition = compositionNote(width, height);
  const std::string color = colorNote(tone);
  const std::string lighting = lightingNote(tone);
  // A balanced exposure, some contrast and some colour make a good picture here.
  const double quality = (1 - std::abs(tone.brightness - 0.5)) * 0.4 +
                         std::min(tone.contrast / 0.5, 1.0) * 0.3 +
                         std::min(tone.saturation / 0.4, 1.0) * 0.3;

  ReviewRow light;
  light.id = newUuid();
  light.photoId = std::string(photoId);
  light.createdAt = created;
  light.assistantName = std::string(toneAssistant);
  // For brightness 0.4, contrast 0.25 and saturation 0.2 the parts are 0.36, 0.15 and 0.15. Their
  // sum of 0.66 gives a rating of 7.
  light.rating = scaled(quality, 10);
  // The photo's own title wins; a made-up one, chosen by brightness, stands in only when there is
  // none.
  light.title = title ? *title : (tone.brightness > 0.5 ? "明亮的一刻" : "光影之间");
  light.description = "一张" + std::string(tone.brightness > 0.5 ? "明快" : "沉静") +
                      "的照片，对比度 " + percent(tone.contrast) + "。";
  // Uses the same three strings that fullResponse stores below, so the commentary and the detailed
  // sections agree. Keep both on these locals when changing a note.
  light.commentary = "【构图】" + composition + "\n\n【色彩】" + color + "\n\n【光影】" + lighting;
  light.technicalAdvice = tone.contrast < 0.3 ? "反差偏低，可尝试侧光或适当提高对比度。"
                                              : "反差充足，注意保留高光与暗部细节。";
  light.fullResponse = detailsText([&](JsonWriter& writer) {
    member(writer, "composition", composition);
    member(writer, "color", color);
    member(writer, "lighting", lighting);
    memberList(writer, "highlights",
               {"平均亮度 " + percent(tone.brightness), "对比度 " + percent(tone.contrast)});
    memberList(writer, "improvements",
               {tone.brightness < 0.5 ? "可略微提亮中间调" : "可略微压暗高光"});
  });

  ReviewRow hue;
  hue.id = newUuid();
  hue.photoId = std::string(photoId);
  hue.createdAt = created;
  hue.assistantName = std::string(colorAssistant);
  hue.templateConfig = std::string(colorTemplate);
  // A saturation of 0.2 is half of the 0.4 that earns full marks; 2.5 rounds up to 3.
  hue.rating = scaled(std::min(tone.saturation / 0.4, 1.0), 5);
  hue.commentary =
      "整体色调" + std::string(tone.saturation > 0.3 ? "浓郁" : "淡雅") + "，" + moodNote(tone);
  hue.fullResponse = detailsText([&](JsonWriter& writer) {
    member(writer, "color", color);
    member(writer, "mood", moodNote(tone));
  });
  return {std::string(photoId), {light, hue}};
}

// The handler keeps a reference to the store, so the store must outlive the router.
void addReviewRoutes(Router& router, Store& store) {
  router.addAuthenticated(
      "GET", "/api/photos/{id}/ai-review",
      [&store](const Request& request, const User& user) { return reviews(request, user, store); });
}

} // namespace standin
