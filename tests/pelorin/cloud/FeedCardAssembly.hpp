#pragma once

// Cards as a cloud test needs them, also those the card builder never makes: a real built card
// with its fields set by hand.
#include "ostrel/base/Json.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

// Cards as a test needs them, also those the card builder never makes.
struct FeedCardAssembly {
  std::string id{};
  std::optional<std::int64_t> count{};
  std::optional<std::string> visibility{};
  std::optional<std::string> current{};
  std::optional<std::string> published{};
  // The photo's id; none for no photo.
  std::optional<std::string> photo{};
  bool privateFeed = true;
  // The title and caption; none keeps the borrowed photo's.
  std::optional<std::string> title{};
  std::optional<std::string> caption{};

  FeedCard make() const {
    // A real photo to borrow from: the builder's own.
    const std::string record =
        R"({"id":")" + photo.value_or("x") + R"(","url":"/api/files/a.jpg"})";
    const ostrel::JsonDocument document(record);
    const auto built = FeedCard::build(CardResponse::read(document.root()), true, true,
                                       ServiceHosts::of(ServiceSettings::fromBuild()));
    FeedCard card = *built;
    card.id_ = id;
    card.count_ = count;
    card.visibility_ = visibility;
    card.currentRevisionID_ = current;
    card.publishedRevisionID_ = published;
    if (!photo) {
      card.photo_.reset();
    }
    card.privateFeed_ = privateFeed;
    if (title) {
      card.title_ = *title;
    }
    if (caption) {
      card.caption_ = caption;
    }
    return card;
  }
};

} // namespace pelorin
