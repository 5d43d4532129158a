// Users of the catalogue and their rights.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/core/XOMObject.h"

namespace vev {

// A right held as bits: Level 100 sets bit 2, 200 adds bit 4, 300 bit 8 and
// 400 bit 1, so any level reads back as 0, 100, 200, 300 or 400.
class TAuthorizationItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TAuthorizationItem() { SetLevel(100); }
  int32_t Level() const;
  void SetLevel(int32_t V);
  uint8_t Rights() const { return FRights; }

 private:
  uint8_t FRights = 0;
};

class TUserAuthorization : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TUserAuthorization();
  ~TUserAuthorization() override;
  TAuthorizationItem* Catalog() const { return FCatalog.get(); }
  TAuthorizationItem* User() const { return FUser.get(); }
  TAuthorizationItem* Image() const { return FImage.get(); }

 private:
  std::unique_ptr<TAuthorizationItem> FCatalog, FUser, FImage;
};

class TlmUser : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TlmUser();
  ~TlmUser() override;

  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& V) { FUserName = V; }
  // Empty after construction: the catalogue asks for no password until one is set.
  const std::string& UserPassword() const { return FUserPassword; }
  void SetUserPassword(const std::string& V) { FUserPassword = V; }
  const std::string& FullUserName() const { return FFullUserName; }
  void SetFullUserName(const std::string& V) { FFullUserName = V; }
  std::string DefaultShare() const;
  // Written under the image model's lock.
  void SetDefaultShare(const std::string& V);
  TUserAuthorization* Authorization() const { return FAuthorization.get(); }

 private:
  std::string FUserName, FUserPassword, FFullUserName, FDefaultShare;
  std::unique_ptr<TUserAuthorization> FAuthorization;
};

}  // namespace vev
