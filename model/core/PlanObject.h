// The planner base classes: object-model classes with a cached model
// reference, and classes that offer their own clear operation as the
// published action "ClearClass".
#pragma once

#include <string>

#include "model/core/PropEngine.h"
#include "model/core/XOMObject.h"

namespace vev {

class TPlanModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
};

class TPlanObject : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // The cached model, or the model of its class when that knows one.
  virtual TPlanModel* GetPlanModel();

 private:
  TPlanModel* FPlanModel = nullptr;
};

class TPlanClass : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TPlanClass(const TMetaClass& ItemClass, TPersistent* Owner, uint8_t Options,
             const std::string& Name);
  virtual void SetPlanModel(TPlanModel* Model) { FPlanModel = Model; }
  virtual TPlanModel* GetPlanModel();
  virtual void ClearClass() { Clear(); }
  TPublishedMethod ClearClassMethod() const { return FClearClass; }
  void SetClearClassMethod(TPublishedMethod Value) { FClearClass = std::move(Value); }
  void DefineProps() override;

 private:
  TPlanModel* FPlanModel = nullptr;
  TPublishedMethod FClearClass;
};

}  // namespace vev
