#pragma once

// What the benchmarks of painted walls share: the shapes of real photos and a picture standing
// in for a loaded preview.

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

namespace bench {

// `count` ratios (width over height) drawn with `seed` as photos come: mostly 3:2, 4:3 and their
// portraits, now and then a square, a panorama or a tall strip.
inline std::vector<double> photoRatios(int count, unsigned seed) {
  static const double shapes[] = {1.5,      1.5, 4.0 / 3, 2.0 / 3, 0.75, 1.0,
                                  16.0 / 9, 3.0, 0.5,     1.0 / 3, 4.0};
  std::mt19937 random(seed);
  std::discrete_distribution<int> pick({20, 20, 15, 12, 10, 8, 6, 2, 3, 1, 1});
  std::vector<double> ratios;
  ratios.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ratios.push_back(shapes[pick(random)]);
  }
  return ratios;
}

// A diagonal gradient of `size`, as a decoded preview would be held.
inline QImage previewPicture(QSize size) {
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor(70, 110, 150));
  gradient.setColorAt(1, QColor(200, 150, 90));
  painter.fillRect(picture.rect(), gradient);
  return picture;
}

// `count` square cards as the feed builds them: photos with a byline, every sixth a memory;
// `visibility` (such as "PRIVATE") is given to every card when not empty.
inline std::vector<pelorin::FeedCard> squareCards(int count, const pelorin::ServiceHosts& hosts,
                                                  const std::string& visibility = {}) {
  const auto ratios = photoRatios(count, 75);
  const std::string visible =
      visibility.empty() ? std::string() : R"(,"visibility":")" + visibility + "\"";
  std::vector<pelorin::FeedCard> cards;
  cards.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const bool memory = i % 6 == 5;
    const std::string number = std::to_string(i);
    const int width = static_cast<int>(ratios[static_cast<std::size_t>(i)] * 1000);
    const std::string record =
        std::string(R"({"id":")") + (memory ? "memory-m" : "p") + number + R"(","type":")" +
        (memory ? "memory" : "photo") + R"(","title":"广场作品 )" + number +
        R"(","city":"杭州","url":"/api/files/square-)" + number + R"(.jpg","width":)" +
        std::to_string(width) + R"(,"height":1000)" + visible +
        (memory ? R"(,"photoCount":12})" : "}");
    const ostrel::JsonDocument document(record);
    if (auto card = pelorin::FeedCard::build(pelorin::CardResponse::read(document.root()), false,
                                             false, hosts)) {
      cards.push_back(std::move(*card));
    }
  }
  return cards;
}

} // namespace bench
