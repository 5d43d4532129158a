/*
 * Runs "catalog add|find|show" against a TCatalog. ParseCatalogArgs splits the words into an
 * action, an optional catalogue location and files, and CommandCatalog opens the catalogue,
 * creating it only for add. Each file becomes a TImageItem with an absolute, normalized name and
 * medium details, and this item is the key used to look up its record. add writes each file's
 * facts and IPTC tags, find prints the record's GUID, and show prints the record with its tags as
 * one JSON line.
 */
#include "tools/CliCatalog.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "model/IPTCTags.h"
#include "model/ImageItem.h"
#include "platform/Exception.h"
#include "services/catalog/Catalog.h"
#include "tools/Cli.h"
#include "tools/CliExif.h"

namespace vev {

namespace {

namespace fs = std::filesystem;

struct TCatalogArgs {
  std::string Action, Catalog;
  std::vector<std::string> Files;
};

TCatalogArgs ParseCatalogArgs(const std::vector<std::string>& Args) {
  TCatalogArgs P;
  std::vector<std::string> Words;
  bool OptionsEnded = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (OptionsEnded || A.size() < 2 || A[0] != '-') {
      Words.push_back(A);
    } else if (A == "--") {
      OptionsEnded = true;
    } else if (A == "--catalog") {
      if (I + 1 >= Args.size()) throw EUsage("option --catalog needs a value");
      P.Catalog = Args[++I];
    } else if (A.rfind("--catalog=", 0) == 0) {
      // "--catalog=" is ten characters long, so the value starts at index 10.
      P.Catalog = A.substr(10);
    } else {
      // Only the part before '=' is reported, so a value given inline stays out of the message.
      throw EUsage("unknown option " + A.substr(0, A.find('=')));
    }
  }
  if (Words.empty()) throw EUsage("catalog needs add, find or show");
  P.Action = Words[0];
  P.Files.assign(Words.begin() + 1, Words.end());
  if (P.Action != "add" && P.Action != "find" && P.Action != "show")
    throw EUsage("unknown catalog command \"" + P.Action + "\"");
  if (P.Files.empty()) throw EUsage("catalog " + P.Action + " needs a file");
  // add takes any number of files (at least one); find and show take exactly one.
  if (P.Action != "add" && P.Files.size() != 1)
    throw EUsage("catalog " + P.Action + " takes one file");
  return P;
}

// An image item on the file's absolute name, with its medium.
std::unique_ptr<TImageItem> ItemFor(const std::string& File) {
  auto Item = std::make_unique<TImageItem>();
  // Normalizing means "./a.jpg" and "a.jpg" give the same name, and so the same record.
  Item->SetFileName(fs::absolute(File).lexically_normal().string());
  Item->UpdateFileInfo(true);
  return Item;
}

// Every tag with a value, and every tag the record held before (so a value
// removed from the file is cleared in the catalogue too).
void KeepMeaningfulTags(TIPTCTags& Tags, const std::set<std::string>& Stored) {
  // The loop runs backwards so that Delete does not shift tags not yet visited.
  for (int I = Tags.Count() - 1; I >= 0; --I)
    if (Tags.GetTag(I)->IPTCTagValue().empty() && !Stored.count(Tags.GetTag(I)->IPTCTagName()))
      Tags.Delete(I);
}

int AddFiles(TCatalog& Catalog, const std::vector<std::string>& Files, std::ostream& Out) {
  for (const std::string& File : Files) {
    std::error_code Ec;
    if (!fs::is_regular_file(File, Ec)) throw Exception("cannot read " + File);
    const auto Image = ItemFor(File);
    TCatalogItem Record;
    // An existing record keeps its other fields: the file's facts overwrite their fields, and the
    // image name is filled only when empty.
    const bool Known = Catalog.LoadCatalogItemFor(Image.get(), Record, false);
    Record.SetFileName(Image->FileName());
    Record.SetMediumType(Image->MediumType());
    Record.SetMediumName(Image->MediumName());
    Record.SetMediumSerial(Image->MediumSerial());
    Record.SetFileSize(static_cast<int64_t>(fs::file_size(File, Ec)));
    Record.SetFileStamp(FileAgeDateTime(Image->FileName()));
    Record.SetDateTimeStamp(Image->PhotoDate());
    if (Record.ImageName().empty()) Record.SetImageName(Image->ImageName());
    TIPTCTags Tags, Stored;
    Tags.ReadFromFile(Image->FileName(), false);
    // Stored tags are loaded only to learn their names for KeepMeaningfulTags.
    Catalog.LoadIptcTags(Record, Stored);
    std::set<std::string> StoredNames;
    for (int I = 0; I < Stored.Count(); ++I) StoredNames.insert(Stored.GetTag(I)->IPTCTagName());
    KeepMeaningfulTags(Tags, StoredNames);
    Catalog.SaveItem(Record);
    // The record is saved before its tags, which are saved against that record.
    Catalog.SaveIptcTags(&Record, &Tags);
    Out << (Known ? "updated " : "added ") << Record.GUID() << " " << Record.FileName() << "\n";
  }
  return kExitOk;
}

std::string Number(double V) {
  std::ostringstream S;
  // Seventeen significant digits let a double print back to the same value.
  S.precision(17);
  S << V;
  return S.str();
}

void ShowRecord(TCatalog& Catalog, TCatalogItem& Record, std::ostream& Out) {
  const auto Str = [](const std::string& Text) { return JsonBytesString(Text); };
  Out << "{\"GUID\": " << Str(Record.GUID()) << ", \"FileName\": " << Str(Record.FileName())
      << ", \"DateTimeStamp\": " << Number(Record.DateTimeStamp())
      << ", \"FileSize\": " << Record.FileSize()
      << ", \"FileStamp\": " << Number(Record.FileStamp()) << ", \"Rating\": " << Record.Rating()
      << ", \"MediumType\": " << Str(Record.MediumType() == mtFixed ? "mtFixed" : "mtSwapable")
      << ", \"MediumName\": " << Str(Record.MediumName())
      << ", \"MediumSerial\": " << Record.MediumSerial()
      << ", \"ImageName\": " << Str(Record.ImageName()) << ", \"ImageDescription\": [";
  const auto& Lines = Record.ImageDescription()->Lines();
  for (size_t I = 0; I < Lines.size(); ++I) Out << (I ? ", " : "") << Str(Lines[I]);
  Out << "]";
  // Five user-defined fields, UDF1 to UDF5, are written one by one.
  for (int U = 1; U <= 5; ++U) Out << ", \"UDF" << U << "\": " << Str(Record.UDF(U));
  Out << ", \"Definition\": [";
  for (int I = 0; I < Record.Definition()->Count(); ++I)
    Out << (I ? ", " : "") << Str(Record.Definition()->GetProp(I)->GUID());
  Out << "], \"IPTC\": {";
  TIPTCTags Tags;
  Catalog.LoadIptcTags(Record, Tags);
  for (int I = 0; I < Tags.Count(); ++I)
    Out << (I ? ", " : "") << Str(Tags.GetTag(I)->IPTCTagName()) << ": "
        << Str(Tags.GetTag(I)->IPTCTagValue());
  Out << "}}\n";
}

}  // namespace

int CommandCatalog(const std::vector<std::string>& Args, std::ostream& Out) {
  const TCatalogArgs P = ParseCatalogArgs(Args);
  // Only adding makes a new catalogue file.
  const auto Catalog = TCatalog::Open(CatalogLocation(P.Catalog), P.Action == "add");
  if (P.Action == "add") return AddFiles(*Catalog, P.Files, Out);
  const auto Image = ItemFor(P.Files[0]);
  TCatalogItem Record;
  // find and show both fail with the catalogue's description when the file has no record.
  if (!Catalog->LoadCatalogItemFor(Image.get(), Record, P.Action == "show"))
    throw Exception(Image->FileName() + " is not in the catalog " + Catalog->Store().Describe());
  if (P.Action == "find")
    Out << Record.GUID() << "\n";
  else
    ShowRecord(*Catalog, Record, Out);
  return kExitOk;
}

}  // namespace vev
