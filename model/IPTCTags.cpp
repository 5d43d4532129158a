/*
 * Keeps the process-wide IPTC services (tag table plus record reader and writer) behind one mutex
 * and builds the tag lists on top of them. Name lookups ignore case through UpperCaseText, while
 * number lookups are exact. TIPTCTags accepts a tag only when its name or number is in the table,
 * filling number, name, description and size from that entry. Reading copies values from a file's
 * record; writing turns the list back into number/value pairs and adds the program name and
 * version. The mapping and image-detail classes declare their properties, and a detail owns its
 * item and tag list.
 */
#include "model/IPTCTags.h"

#include <filesystem>
#include <mutex>

#include "model/ImageModelGlobals.h"
#include "platform/ProgramInfo.h"

namespace vev {

namespace {

// Function-local statics are built on first use, whatever the start-up order; every read or swap
// of Services() takes this mutex.
std::mutex& ServicesLock() {
  static std::mutex M;
  return M;
}
TIPTCServices& Services() {
  static TIPTCServices S;
  return S;
}
// Returns a copy taken under the lock, so callers can use the table and callbacks after releasing
// it, even if SetIPTCServices replaces them meanwhile.
TIPTCServices CurrentServices() {
  std::lock_guard<std::mutex> Guard(ServicesLock());
  return Services();
}

// Strips spaces, tabs, CR and LF from both ends; an empty or all-whitespace string gives an empty
// string. Example: "  ab \n" gives B=2, last=3, length 2, so "ab".
std::string Trim(const std::string& S) {
  const size_t B = S.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t\r\n") - B + 1);
}

}  // namespace

// The old services are moved out and the new ones installed under one lock, so no lookup sees a
// half-replaced state.
TIPTCServices SetIPTCServices(TIPTCServices NewServices) {
  std::lock_guard<std::mutex> Guard(ServicesLock());
  TIPTCServices Old = std::move(Services());
  Services() = std::move(NewServices);
  return Old;
}

// Linear scan; if names repeat, the first match wins, and nullptr means the name is not in the
// table.
const TIPTCTableEntry* FindIPTCTableEntry(const std::string& Name) {
  std::lock_guard<std::mutex> Guard(ServicesLock());
  for (const TIPTCTableEntry& E : Services().Table)
    if (UpperCaseText(E.Name) == UpperCaseText(Name)) return &E;
  return nullptr;
}

const TIPTCTableEntry* FindIPTCTableEntry(int32_t Number) {
  std::lock_guard<std::mutex> Guard(ServicesLock());
  for (const TIPTCTableEntry& E : Services().Table)
    if (E.Number == Number) return &E;
  return nullptr;
}

// --- TIPTCTag ---

const TMetaClass& TIPTCTag::StaticClass() {
  using T = TIPTCTag;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TIPTCTag")
          .Prop("IPTCTagNumber", &T::IPTCTagNumber, &T::SetIPTCTagNumber)
          .Prop("IPTCTagName", &T::IPTCTagName, &T::SetIPTCTagName)
          .Prop("IPTCTagValue", &T::IPTCTagValue, &T::SetIPTCTagValue)
          .Prop("IPTCTagDescription", &T::IPTCTagDescription, &T::SetIPTCTagDescription);
  return Class;
}

// --- TIPTCTags ---

const TMetaClass& TIPTCTags::StaticClass() {
  static const TMetaClass Class = TClassDecl<TIPTCTags, TXOMClass>("TIPTCTags");
  return Class;
}

TIPTCTags::TIPTCTags(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TIPTCTag::StaticClass(), Owner, 0, Name) {}

// Names not in the table are rejected before the list is touched. An existing tag keeps its number
// and metadata and only gets the new value; a new tag is filled from the table entry.
TIPTCTag* TIPTCTags::SetTagValue(const std::string& Name, const std::string& Value) {
  const TIPTCTableEntry* Entry = FindIPTCTableEntry(Name);
  if (!Entry) return nullptr;
  TIPTCTag* Tag = FindByName(Name);
  if (!Tag) {
    Tag = static_cast<TIPTCTag*>(AddObject());
    Tag->SetIPTCTagNumber(Entry->Number);
    Tag->SetIPTCTagName(Entry->Name);
    Tag->SetMaxSize(Entry->MaxSize);
    Tag->SetIPTCTagDescription(Entry->Description);
  }
  Tag->SetIPTCTagValue(Value);
  return Tag;
}

TIPTCTag* TIPTCTags::FindByName(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I)
    if (UpperCaseText(GetTag(I)->IPTCTagName()) == UpperCaseText(Name)) return GetTag(I);
  return nullptr;
}

TIPTCTag* TIPTCTags::FindByNumber(int32_t Number) const {
  for (int I = 0; I < Count(); ++I)
    if (GetTag(I)->IPTCTagNumber() == Number) return GetTag(I);
  return nullptr;
}

// Tags already present by number keep their values, so a second call adds nothing.
void TIPTCTags::AddTableTags() {
  for (const TIPTCTableEntry& E : CurrentServices().Table) {
    if (FindByNumber(E.Number)) continue;
    auto* Tag = static_cast<TIPTCTag*>(AddObject());
    Tag->SetIPTCTagNumber(E.Number);
    Tag->SetIPTCTagName(E.Name);
    Tag->SetIPTCTagDescription(E.Description);
    Tag->SetMaxSize(E.MaxSize);
  }
}

// Without KeepExisting, the table tags are added first; the existing ones are not cleared. The
// result is true on every path.
bool TIPTCTags::ReadFromFile(const std::string& FileName, bool KeepExisting) {
  const TIPTCServices S = CurrentServices();
  if (!KeepExisting) AddTableTags();
  std::vector<TIPTCFileTag> FileTags;
  // With no reader installed, or a failed read, the list stays as it is.
  if (!S.ReadRecord || !S.ReadRecord(FileName, FileTags)) return true;
  for (const TIPTCFileTag& F : FileTags) {
    const TIPTCTableEntry* E = FindIPTCTableEntry(F.Number);
    // File tags whose number is not in the table are dropped.
    if (!E) continue;
    TIPTCTag* Tag = FindByNumber(F.Number);
    if (!Tag) {
      Tag = static_cast<TIPTCTag*>(AddObject());
      Tag->SetIPTCTagNumber(E->Number);
      Tag->SetIPTCTagName(E->Name);
    }
    Tag->SetIPTCTagValue(F.Value);
    // Size and description are refreshed from the table, even for tags already in the list.
    Tag->SetMaxSize(E->MaxSize);
    Tag->SetIPTCTagDescription(E->Description);
  }
  return true;
}

// Writes only when CarriesMetadataFile accepts the name, a writer is installed, and the metadata
// file exists and is owner-writable.
bool TIPTCTags::WriteToFile(const std::string& FileName) {
  if (!CarriesMetadataFile(FileName)) return false;
  const TIPTCServices S = CurrentServices();
  if (!S.WriteRecord) return false;
  // A throw-away item works out the metadata file name for FileName.
  TImageItem Probe;
  Probe.SetFileName(FileName);
  const std::string Target = Probe.MetadataFileName();
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(Target, Ec)) return false;
  if ((std::filesystem::status(Target, Ec).permissions() & std::filesystem::perms::owner_write) ==
      std::filesystem::perms::none)
    return false;
  std::vector<TIPTCFileTag> Out;
  // Tags are matched to the table by name, so a tag whose name has left the table is not written;
  // empty values are still written.
  for (int I = 0; I < Count(); ++I)
    if (const TIPTCTableEntry* E = FindIPTCTableEntry(GetTag(I)->IPTCTagName()))
      Out.push_back({E->Number, GetTag(I)->IPTCTagValue()});
  // The program's name and version are set last, over what the list held.
  auto SetLast = [&Out](const char* Name, const std::string& Value) {
    const TIPTCTableEntry* E = FindIPTCTableEntry(Name);
    if (!E) return;
    // Dropping every earlier pair with that number keeps each of these tags once. A value read
    // from the file is replaced by the program's own text at the end.
    std::erase_if(Out, [E](const TIPTCFileTag& T) { return T.Number == E->Number; });
    Out.push_back({E->Number, Value});
  };
  SetLast("OriginatingProgram", kSoftwareText);
  SetLast("ProgramVersion", VersionText());
  return S.WriteRecord(Target, Out);
}

// Values are trimmed first; with NonEmptyOnly, blank values don't overwrite. SetTagValue ignores
// names not in the table.
void TIPTCTags::MergeFrom(const TIPTCTags& Tags, bool NonEmptyOnly) {
  for (int I = 0; I < Tags.Count(); ++I) {
    const std::string Value = Trim(Tags.GetTag(I)->IPTCTagValue());
    if (NonEmptyOnly && Value.empty()) continue;
    SetTagValue(Tags.GetTag(I)->IPTCTagName(), Value);
  }
}

// --- Mappings ---

const TMetaClass& TImageIPTCMapping::StaticClass() {
  using T = TImageIPTCMapping;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TImageIPTCMapping")
                                      .Prop("ImageField", &T::ImageField, &T::SetImageField)
                                      .Prop("IPTCField", &T::IPTCField, &T::SetIPTCField);
  return Class;
}

const TMetaClass& TImageIPTCMappings::StaticClass() {
  static const TMetaClass Class = TClassDecl<TImageIPTCMappings, TXOMClass>("TImageIPTCMappings");
  return Class;
}

TImageIPTCMappings::TImageIPTCMappings(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageIPTCMapping::StaticClass(), Owner, 0, Name) {}

// Appends without checking for duplicates, so one image field may be mapped more than once.
TImageIPTCMapping* TImageIPTCMappings::AddMapping(const std::string& ImageField,
                                                  const std::string& IPTCField) {
  auto* M = static_cast<TImageIPTCMapping*>(AddObject());
  M->SetImageField(ImageField);
  M->SetIPTCField(IPTCField);
  return M;
}

// --- Image details ---

const TMetaClass& TImageDetail::StaticClass() {
  using T = TImageDetail;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TImageDetail")
                                      .Prop("DetailName", &T::DetailName, &T::SetDetailName)
                                      .Prop("ImageItem", &T::ImageItem)
                                      .Prop("IPTCTags", &T::IPTCTags);
  return Class;
}

// The tag list is created with this detail as its owner and the name "IPTCTags".
TImageDetail::TImageDetail()
    : FImageItem(std::make_unique<TImageItem>()),
      FIPTCTags(std::make_unique<TIPTCTags>(this, "IPTCTags")) {}

TImageDetail::~TImageDetail() = default;

const TMetaClass& TImageDetails::StaticClass() {
  static const TMetaClass Class = TClassDecl<TImageDetails, TXOMClass>("TImageDetails");
  return Class;
}

TImageDetails::TImageDetails(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageDetail::StaticClass(), Owner, 0, Name) {}

}  // namespace vev
