#pragma once

// The open crop of one photo, held by the workspace while cropping. The workspace reads only the
// photo the session was opened on; the crop editor adds the rest of the session's state.

#include "ostrel/model/Models.hpp"

#include <QObject>

namespace pelorin {

class CropSession : public QObject {
  Q_OBJECT

public:
  explicit CropSession(ostrel::Photo photo, QObject* parent = nullptr)
      : QObject(parent), photo_(std::move(photo)) {}

  // The photo as it was when the session opened.
  const ostrel::Photo& photo() const { return photo_; }

private:
  ostrel::Photo photo_;
};

} // namespace pelorin
