#pragma once

// What the tool sheet tests share: a started workspace over a real catalog whose originals are
// JPEG files generated in a temporary folder (identical copies, near-identical pictures, bursts
// a second apart, originals that went missing), the seams the sheets call (the file manager),
// and small helpers to find a sheet's visible texts and to wait for its signals.

#include "fixtures/Images.hpp"
#include "pelorin/workspace/CatalogHarness.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace toolharness {

struct Harness {
  harness::Harness h;
  harness::CatalogSeams seams;
  std::unique_ptr<harness::TestWorkspace> workspace;
  std::vector<ostrel::Photo> photos;

  std::filesystem::path folder(const std::string& name) const {
    std::filesystem::create_directories(h.dir / name);
    return h.dir / name;
  }

  // A catalogued JPEG original; `capture` writes an Exif capture time.
  ostrel::Photo add(const std::filesystem::path& path, const fixtures::RgbImage& picture,
                    std::optional<std::string> capture = std::nullopt, int quality = 90) {
    fixtures::JpegOptions options;
    options.quality = quality;
    options.exif.dateTimeOriginal = std::move(capture);
    fixtures::writeJpeg(path, picture, options);
    photos.emplace_back(path);
    return photos.back();
  }
  // A catalogued byte-for-byte copy of `original`.
  ostrel::Photo copy(const ostrel::Photo& original, const std::filesystem::path& path) {
    std::filesystem::copy_file(original.path, path);
    photos.emplace_back(path);
    return photos.back();
  }
  // A catalogued photo whose original is gone (of `width` pixels, so sizes can differ).
  ostrel::Photo missing(const std::filesystem::path& path, int width = 32) {
    fixtures::writeJpeg(path, fixtures::gradient(width, 24));
    photos.emplace_back(path);
    std::filesystem::remove(path);
    return photos.back();
  }

  // Writes the catalog and starts the workspace over it.
  harness::TestWorkspace& start() {
    h.catalog(photos);
    workspace = seams.workspace(h);
    fixtures::await(workspace->start());
    return *workspace;
  }

  // The catalog photo with this file name.
  const ostrel::Photo& named(const std::string& name) const {
    for (const ostrel::Photo& photo : workspace->photos()) {
      if (photo.name() == name) {
        return photo;
      }
    }
    throw std::runtime_error("no photo named " + name);
  }
  // A filter that hides every photo (none has five stars): nothing is selected or current.
  void hideAll() {
    ostrel::Selection filtered = workspace->selection();
    filtered.minimum = 5;
    workspace->setSelection(std::move(filtered));
    workspace->refresh();
  }
  // The visible position of the photo with this file name.
  std::ptrdiff_t position(const std::string& name) const {
    const auto& visible = workspace->selection().visible();
    for (std::size_t at = 0; at < visible.size(); ++at) {
      if (workspace->photos()[visible[at]].name() == name) {
        return static_cast<std::ptrdiff_t>(at);
      }
    }
    return -1;
  }
  // Selects the named photos (adding each after the first), as clicks in the grid would.
  void select(const std::vector<std::string>& names) {
    for (std::size_t at = 0; at < names.size(); ++at) {
      harness::click(*workspace, position(names[at]), at > 0);
    }
  }
};

// Distinct pictures: a different pattern per index, so no two are alike.
inline fixtures::RgbImage pattern(int index, int width = 96, int height = 64) {
  fixtures::RgbImage image = fixtures::solid(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.at(x, y);
      const int band = ((x * (index + 2)) / width + (y * (index + 3)) / height) % 2;
      pixel[0] = static_cast<std::uint8_t>(band ? 230 : 20 + 30 * index);
      pixel[1] = static_cast<std::uint8_t>(band ? 40 * index : 220);
      pixel[2] = static_cast<std::uint8_t>((x * 255) / width);
    }
  }
  return image;
}

// Turns the event loop until `signal` of `sender` has been emitted (once more).
template <class Sender, class Signal> void waitFor(Sender* sender, Signal signal) {
  QEventLoop loop;
  const QMetaObject::Connection connection =
      QObject::connect(sender, signal, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
}

// Turns the event loop until `done` holds.
inline void until(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
  }
}

// Every visible label's text in `root`, in creation order.
inline QStringList labels(const QWidget* root) {
  QStringList texts;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !label->text().isEmpty()) {
      texts << label->text();
    }
  }
  return texts;
}

inline QPushButton* button(const QWidget* root, const QString& title) {
  for (QPushButton* each : root->findChildren<QPushButton*>()) {
    if (each->text() == title) {
      return each;
    }
  }
  return nullptr;
}

} // namespace toolharness
