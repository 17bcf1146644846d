#pragma once

// The inspector's edited copy of one device's metadata. The tabs read it
// and write whole records back; `changed` fires on every real change, and
// the inspector saves the copy a moment after the last one.

#include <QObject>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class MetaDraft final : public QObject {
  Q_OBJECT
 public:
  explicit MetaDraft(bn::DeviceMeta meta, QObject* parent = nullptr)
      : QObject(parent), meta_(std::move(meta)) {}

  const bn::DeviceMeta& value() const { return meta_; }
  // Takes the record; emits `changed` only when it differs.
  void set(bn::DeviceMeta meta) {
    if (meta == meta_) return;
    meta_ = std::move(meta);
    emit changed();
  }
  // Changes the record in place through `edit(bn::DeviceMeta&)`.
  template <class F>
  void edit(F edit_fn) {
    bn::DeviceMeta next = meta_;
    edit_fn(next);
    set(std::move(next));
  }

 signals:
  void changed();

 private:
  bn::DeviceMeta meta_;
};

} // namespace tdw::app
