/*
 * Registers the meta classes of the planner model, object and class. Objects and classes find
 * their model lazily and cache it: an object asks its collection when that collection is a
 * TPlanClass, and a class casts its owner. TPlanClass publishes ClearClass as a method property,
 * and its default value calls ClearClass on the class itself.
 */
#include "model/core/PlanObject.h"

namespace vev {

const TMetaClass& TPlanModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TPlanModel, TXOMModel>("TPlanModel");
  return Class;
}

const TMetaClass& TPlanObject::StaticClass() {
  static const TMetaClass Class = TClassDecl<TPlanObject, TXOMObject>("TPlanObject");
  return Class;
}

TPlanModel* TPlanObject::GetPlanModel() {
  // The cache is filled only when a model is found, so a null result is looked up again on the
  // next call.
  if (!FPlanModel)
    if (auto* C = dynamic_cast<TPlanClass*>(Collection())) FPlanModel = C->GetPlanModel();
  return FPlanModel;
}

const TMetaClass& TPlanClass::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TPlanClass, TXOMClass>("TPlanClass")
          .Prop("ClearClass", &TPlanClass::ClearClassMethod, &TPlanClass::SetClearClassMethod);
  return Class;
}

TPlanClass::TPlanClass(const TMetaClass& ItemClass, TPersistent* Owner, uint8_t Options,
                       const std::string& Name)
    : TXOMClass(ItemClass, Owner, Options, Name), FClearClass([this] { ClearClass(); }) {}

TPlanModel* TPlanClass::GetPlanModel() {
  // SetPlanModel sets the cache directly. Until it is set, the owner is cast again on each call
  // until the cast succeeds.
  if (!FPlanModel) FPlanModel = dynamic_cast<TPlanModel*>(Owner());
  return FPlanModel;
}

void TPlanClass::DefineProps() {
  // Registers the action as a method definition so that it gets a caption.
  TOMProp* P = RegisterProp("ClearClass", pdMethod);
  P->Caption = "Clear Class";
}

}  // namespace vev
