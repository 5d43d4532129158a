// The root object of the code base, the assignable object and their events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vev {

class TObject {
 public:
  virtual ~TObject() = default;
  // The class's own name as it appears in messages ("TDibGraphic").
  virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TProgressEvent = std::function<void(TObject* Sender, uint8_t Percent)>;

// An object whose state can be copied from another object (Assign) and that can
// copy itself into objects which do not know it (AssignTo).
class TPersistent : public TObject {
 public:
  std::string ClassName() const override { return "TPersistent"; }
  // Source absent or unknown: asks Source to AssignTo this object, which fails
  // with EConvertError "Cannot assign a X to a Y" unless Source knows this class.
  virtual void Assign(const TPersistent* Source);
  virtual void AssignTo(TPersistent* Dest) const;
};

}  // namespace vev
