#include "ostrel/base/SharedText.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <mutex>
#include <unordered_set>

namespace ostrel {

namespace {

// The table, split into shards with a lock each so that threads decoding a catalog side by side
// seldom wait for one another. Its texts are allocated once and never moved, so the views in
// the sets and the pointers handed out stay valid for the life of the process.
class Table {
public:
  const std::string* intern(std::string_view text, std::size_t hash) {
    Shard& shard = shards_[hash % shardCount];
    const std::lock_guard lock(shard.mutex);
    const auto found = shard.texts.find(Key{text, hash});
    if (found != shard.texts.end()) {
      return found->text;
    }
    const auto* made = new std::string(text);
    shard.texts.insert(Key{*made, hash, made});
    return made;
  }

  std::size_t size() {
    std::size_t total = 0;
    for (Shard& shard : shards_) {
      const std::lock_guard lock(shard.mutex);
      total += shard.texts.size();
    }
    return total;
  }

private:
  static constexpr std::size_t shardCount = 64;

  struct Key {
    std::string_view view;
    std::size_t hash = 0;
    const std::string* text = nullptr;
    bool operator==(const Key& other) const { return view == other.view; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_set<Key, KeyHash> texts;
  };

  std::array<Shard, shardCount> shards_;
};

Table& table() {
  // Never destroyed: texts may be read by threads still running while the process ends.
  static Table* const made = new Table();
  return *made;
}

// Each thread remembers the texts it met last, by hash, so the many repeats of a catalog's few
// texts are found without taking a lock. Entries point at table texts, which never go away.
struct RecentTexts {
  static constexpr std::size_t slots = 2048;
  std::array<const std::string*, slots> texts{};
};

thread_local RecentTexts recent;

// Where a text sits among the recent ones: a quick mix of its length and its first and last
// eight bytes, which tells the repeated texts of a catalog (folders differing in their last
// characters, short names) apart well enough; two texts in one slot only cost a lookup.
std::size_t recentSlot(std::string_view text) {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (text.size() >= sizeof head) {
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + text.size() - sizeof tail, sizeof tail);
  } else {
    std::memcpy(&head, text.data(), text.size());
  }
  const std::uint64_t mixed =
      (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ text.size();
  return static_cast<std::size_t>(mixed >> 40) % RecentTexts::slots;
}

} // namespace

const std::string* SharedText::intern(std::string_view text) {
  if (text.empty()) {
    return nullptr;
  }
  const std::string*& slot = recent.texts[recentSlot(text)];
  if (slot != nullptr && *slot == text) {
    return slot;
  }
  slot = table().intern(text, std::hash<std::string_view>{}(text));
  return slot;
}

const std::string& SharedText::none() noexcept {
  static const std::string none;
  return none;
}

bool operator==(const std::vector<SharedText>& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SharedText& x, const std::string& y) { return x == y; });
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out << text.view();
}

std::size_t SharedText::tableSize() {
  return table().size();
}

} // namespace ostrel
