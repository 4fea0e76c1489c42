#pragma once

// A compact inspector column for the develop screen: the histogram of what is on the canvas, the
// light, colour and detail sliders (one AdjustmentRow per parameter, bound to the photo's
// recipe), and the buttons to copy and paste the recipe and to open the crop. It fills the
// screen's inspector column; the curve, colour mixer, graduated mask and presets are not in it.
//
// While the inspector is unavailable (no preview of the photo yet, a failure, the original shown)
// every control that changes the recipe is disabled; copying stays possible. Typed values are
// reported through `preview` instead of being committed, and the rows show the owner's
// uncommitted value (`setProposed`) on their sliders.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/previews/Histogram.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class AdjustmentRow;

class QuickInspector : public QWidget {
  Q_OBJECT

public:
  // A typed value of one parameter under an entry id; none ends the entry.
  using Preview = std::function<void(const ostrel::Uuid&, Adjustment, std::optional<double>)>;

  explicit QuickInspector(QWidget* parent = nullptr);

  void setRecipe(Binding<ostrel::Recipe> recipe);
  void setPreview(Preview preview);
  // Shows the bound recipe again (after it changed from elsewhere), with `proposed` (the
  // uncommitted recipe) on the sliders when given.
  void refresh(const std::optional<ostrel::Recipe>& proposed = std::nullopt);
  void setUnavailable(bool unavailable);
  void setPasteAvailable(bool available);
  void setHistogram(const std::optional<Histogram>& histogram);
  const std::optional<Histogram>& histogram() const;

  const std::vector<AdjustmentRow*>& rows() const { return rows_; }
  AdjustmentRow* row(Adjustment parameter) const;
  QPushButton* copyButton() const { return copy_; }
  QPushButton* pasteButton() const { return paste_; }
  QPushButton* cropButton() const { return crop_; }
  bool isUnavailable() const { return unavailable_; }

Q_SIGNALS:
  void copyClicked();
  void pasteClicked();
  void cropClicked();
  // The pointer entered the column (the screen warms up the draft renderer).
  void entered();

protected:
  void enterEvent(QEnterEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  class HistogramGraph;

  void addSection(const QString& title, std::initializer_list<Adjustment> parameters);
  void updateEnabled();

  QVBoxLayout* column_;
  HistogramGraph* histogram_;
  std::vector<AdjustmentRow*> rows_;
  QPushButton* copy_;
  QPushButton* paste_;
  QPushButton* crop_;
  Preview preview_;
  Binding<ostrel::Recipe> recipe_;
  // What each row last showed: the uncommitted value, if any, and the bound one.
  std::vector<std::optional<std::pair<std::optional<double>, double>>> shownValues_;
  bool unavailable_ = true;
  bool pasteAvailable_ = false;
};

} // namespace pelorin
