#pragma once

// One remote picture shown on its own (a lightbox, a sheet's preview, a story): the controller
// RemoteImage drawn into the whole widget. The picture fits the widget, centred, or with `fill`
// covers it, cropped about the centre. Until it has its picture a small view shows the symbol
// "photo" (or "wifi.exclamationmark" once failed) in the tertiary ink, a large view its cached
// fallback or a small progress indicator, and once failed the button "重新载入照片", which loads
// it again.
//
// Shown, the view loads; hidden, it cancels its load and drops its bitmap (cached copies stay in
// the page's FeedPreviews). A different source is a different picture: set() makes a fresh
// controller. Walls and grids of many pictures use RemoteImageCells instead.

#include "pelorin/cloud/FramedPicture.hpp"
#include "pelorin/cloud/RemoteImage.hpp"

#include <QWidget>
#include <memory>

class QPushButton;

namespace pelorin {

namespace SheetControls {
class Spinner;
}

class WebImageView : public QWidget {
public:
  WebImageView(Account& account, FeedPreviews& previews, QWidget* parent = nullptr);
  ~WebImageView() override;

  // Shows `setup`: a fresh controller unless it is what the view shows already (then only
  // `fill` may change).
  void set(RemoteImage::Setup setup, bool fill = false);

  RemoteImage& image() const { return *image_; }
  bool fills() const { return fill_; }
  QPushButton* retryButton() const { return retry_; }
  SheetControls::Spinner* spinner() const { return spinner_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void refresh();
  void place();

  Account& account_;
  FeedPreviews& previews_;
  std::unique_ptr<RemoteImage> image_;
  bool fill_ = false;
  FramedPicture picture_;
  QPushButton* retry_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
};

} // namespace pelorin
