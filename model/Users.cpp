/*
 * Registers the user and rights classes with the metaclass system and maps a rights item's Level
 * to bits and back. A TlmUser owns one TUserAuthorization, which owns three TAuthorizationItem
 * objects. Each of these starts at level 100 through the item constructor.
 */
#include "model/Users.h"

#include <mutex>

#include "model/ImageModelGlobals.h"

namespace vev {

const TMetaClass& TAuthorizationItem::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TAuthorizationItem, TXOMObject>("TAuthorizationItem")
          .Prop("Level", &TAuthorizationItem::Level, &TAuthorizationItem::SetLevel);
  return Class;
}

int32_t TAuthorizationItem::Level() const {
  int32_t L = 0;
  if (FRights & 2) L = 100;
  if (FRights & 4) L = 200;
  if (FRights & 8) L = 300;
  // Later checks override earlier ones, so bit 1 means 400 whatever else is set: rights 3 (bits 1
  // and 2) read as 400, and 0 reads as 0.
  if (FRights & 1) L = 400;
  return L;
}

void TAuthorizationItem::SetLevel(int32_t V) {
  FRights = 0;
  // Levels are cumulative and fall to the step below: 250 sets bits 2 and 4 (rights 6) and reads
  // back as 200, and any value below 100 clears all rights.
  if (V >= 100) FRights |= 2;
  if (V >= 200) FRights |= 4;
  if (V >= 300) FRights |= 8;
  if (V >= 400) FRights |= 1;
}

const TMetaClass& TUserAuthorization::StaticClass() {
  using T = TUserAuthorization;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TUserAuthorization")
                                      .Prop("Catalog", &T::Catalog)
                                      .Prop("User", &T::User)
                                      .Prop("Image", &T::Image);
  return Class;
}

TUserAuthorization::TUserAuthorization()
    : FCatalog(std::make_unique<TAuthorizationItem>()),
      FUser(std::make_unique<TAuthorizationItem>()),
      FImage(std::make_unique<TAuthorizationItem>()) {}

TUserAuthorization::~TUserAuthorization() = default;

const TMetaClass& TlmUser::StaticClass() {
  using T = TlmUser;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TlmUser")
                                      .Prop("UserName", &T::UserName, &T::SetUserName)
                                      .Prop("UserPassword", &T::UserPassword, &T::SetUserPassword)
                                      .Prop("FullUserName", &T::FullUserName, &T::SetFullUserName)
                                      .Prop("DefaultShare", &T::DefaultShare, &T::SetDefaultShare)
                                      .Prop("Authorization", &T::Authorization);
  return Class;
}

TlmUser::TlmUser() : FAuthorization(std::make_unique<TUserAuthorization>()) {}
TlmUser::~TlmUser() = default;

std::string TlmUser::DefaultShare() const {
  // The copy is made while the recursive lock is held, which is why a value and not a reference is
  // returned.
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  return FDefaultShare;
}

void TlmUser::SetDefaultShare(const std::string& V) {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  FDefaultShare = V;
}

}  // namespace vev
