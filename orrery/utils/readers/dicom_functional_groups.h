#pragma once
// The functional groups of an enhanced multi-frame DICOM file: the Shared Functional Groups item,
// which holds what all frames have in common, and one Per-frame Functional Groups item per frame.
// Each macro (Pixel Measures, Plane Position, Pixel Value Transformation...) is a sequence of one
// item inside a group.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace orrery::readers {

class FunctionalGroups {
 public:
  explicit FunctionalGroups(DcmItem& data_set) {
    DcmItem* shared = nullptr;
    if (data_set.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good()) shared_ = shared;
    DcmSequenceOfItems* per_frame = nullptr;
    if (data_set.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, per_frame).bad() || !per_frame) return;
    has_per_frame_ = true;
    // The library finds an item by counting from the first; walked once, the items are found at once.
    for (DcmObject* item = per_frame->nextInContainer(nullptr); item; item = per_frame->nextInContainer(item))
      per_frame_.push_back(dynamic_cast<DcmItem*>(item));
  }

  // The number of Per-frame Functional Groups items, when the file has that sequence.
  std::optional<std::size_t> per_frame_items() const {
    return has_per_frame_ ? std::optional<std::size_t>(per_frame_.size()) : std::nullopt;
  }
  DcmItem* shared(const DcmTagKey& sequence) const { return macro(shared_, sequence); }
  DcmItem* frame(std::size_t index, const DcmTagKey& sequence) const {
    return index < per_frame_.size() ? macro(per_frame_[index], sequence) : nullptr;
  }
  // A frame's own macro, else the one all frames share.
  DcmItem* of_frame(std::size_t index, const DcmTagKey& sequence) const {
    DcmItem* own = frame(index, sequence);
    return own ? own : shared(sequence);
  }

 private:
  static DcmItem* macro(DcmItem* group, const DcmTagKey& sequence) {
    DcmItem* item = nullptr;
    if (!group || group->findAndGetSequenceItem(sequence, item, 0).bad()) return nullptr;
    return item;
  }

  DcmItem* shared_ = nullptr;
  std::vector<DcmItem*> per_frame_;
  bool has_per_frame_ = false;
};

}  // namespace orrery::readers
