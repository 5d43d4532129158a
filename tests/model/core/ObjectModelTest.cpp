/*
 * Exercises the object model with gtest: GUID identity, object states, class limits and locks,
 * reordering, handing on and merging changes, copying and moving objects, marking, the class and
 * relation registries, and saving and loading whole models. Most tests build a TSampleModel, fill
 * its Smalls or Samples class or a standalone TXOMClass, then check names, counts, states and
 * object identity. File tests use the ModelFiles fixture, which gives each test its own temporary
 * folder and compares file bytes directly. Failed loads and saves are checked both for their error
 * and for leaving the earlier model or file as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "TestClasses.h"
#include "model/core/PropEngine.h"

using namespace vev;
using namespace vev::test;
namespace fs = std::filesystem;

namespace {

// Lists item names in index order, so a class's order can be checked with one vector comparison;
// an empty class gives an empty vector.
std::vector<std::string> Names(const TOMClass& C) {
  std::vector<std::string> N;
  for (int I = 0; I < C.Count(); ++I) N.push_back(C.GetItem(I)->Name());
  return N;
}

// Creates through the class's own Add and casts to TSmall, so C must hold TSmall objects; the
// state is set after adding and replaces the one Add gave, which is omInserted inside a model.
TSmall* AddNamed(TXOMClass& C, const std::string& Name, TObjectState State) {
  auto* S = static_cast<TSmall*>(C.Add());
  S->SetName(Name);
  S->SetState(State);
  return S;
}

// A fresh folder for file tests, removed afterwards.
class ModelFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests from sharing one folder.
    Dir =
        fs::temp_directory_path() / ("vev-model-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  // Binary mode returns the bytes unchanged, CR LF and compressed data included; a missing file
  // gives an empty string.
  static std::string Content(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  fs::path Dir;
};

}  // namespace

// 38 characters are 32 hex digits, 4 hyphens and 2 braces. The lowercase lookup failing shows
// FindByGUID matches case-sensitively. PreviousGUID equals GUID until NewGUID replaces it.
TEST(ObjectModel, GUIDsAreNewUpperCaseAndFoundExactly) {
  const std::regex Form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  TSampleModel M;
  TSmall* A = M.AddSmall();
  TSmall* B = M.AddSmall();
  EXPECT_EQ(A->GUID().size(), 38u);
  EXPECT_TRUE(std::regex_match(A->GUID(), Form)) << A->GUID();
  EXPECT_NE(A->GUID(), B->GUID());
  EXPECT_EQ(A->PreviousGUID(), A->GUID());
  EXPECT_EQ(M.Smalls()->FindByGUID(B->GUID()), B);
  std::string Lower = B->GUID();
  for (char& C : Lower) C = static_cast<char>(std::tolower(C));
  EXPECT_EQ(M.Smalls()->FindByGUID(Lower), nullptr);
  const std::string Old = A->GUID();
  A->NewGUID();
  EXPECT_EQ(A->PreviousGUID(), Old);
  EXPECT_NE(A->GUID(), Old);
}

// A standalone object starts as omCreated, is its own Origin and has tag -1. Touch turns created
// into updated, but an object that is still inserted stays inserted.
TEST(ObjectModel, StatesFollowConstructionAddingAndTouching) {
  TSmall Free;
  EXPECT_EQ(Free.State(), omCreated);
  EXPECT_EQ(Free.Origin(), &Free);
  EXPECT_EQ(Free.GetTag(), -1);
  Free.Touch(nullptr, nullptr);
  EXPECT_EQ(Free.State(), omUpdated);
  TSampleModel M;
  TSmall* S = M.AddSmall();
  EXPECT_EQ(S->State(), omInserted);
  S->Touch(nullptr, nullptr);
  EXPECT_EQ(S->State(), omInserted);
  S->MarkDeleted();
  EXPECT_EQ(S->State(), omDeleted);
  EXPECT_EQ(S->CreatedAt(), 0);  // the model's clock answers zero
}

// With a maximum of 2, the third add throws code 100 with the class name in front of the message,
// and the count stays at 2.
TEST(ObjectModel, MaximumRaisesCode100AndAddsNothing) {
  TSampleModel M;
  M.Smalls()->SetMaximum(2);
  M.AddSmall();
  EXPECT_FALSE(M.Smalls()->IsFull());
  M.AddSmall();
  EXPECT_TRUE(M.Smalls()->IsFull());
  try {
    M.AddSmall();
    FAIL();
  } catch (const EXOMError& E) {
    EXPECT_EQ(E.Code(), 100);
    EXPECT_STREQ(E.what(), "Smalls: Maximum number of objects reached.");
  }
  EXPECT_EQ(M.Smalls()->Count(), 2);
  // The lock was released: another thread can take it.
  std::thread T([&] {
    EXPECT_TRUE(M.Smalls()->Mutex().try_lock());
    M.Smalls()->Mutex().unlock();
  });
  T.join();
}

// Two Locks on one thread both succeed, another thread is then refused, and the lock is only free
// after the same number of Unlocks.
TEST(ObjectModel, ClassLockIsReentrantAndExclusive) {
  TSampleModel M;
  M.Smalls()->Lock();
  M.Smalls()->Lock();
  bool Taken = true;
  std::thread T([&] { Taken = M.Smalls()->Mutex().try_lock(); });
  T.join();
  EXPECT_FALSE(Taken);
  M.Smalls()->Unlock();
  M.Smalls()->Unlock();
}

TEST(ObjectModel, Exchange) {
  struct TCase {
    int I, J;
    std::vector<std::string> Expected;
  };
  // Swapping is symmetric, so (0,2) and (2,0) agree; equal indices and any index outside
  // 0..Count-1, such as 5 or -1, leave the order as it was and raise nothing.
  for (const TCase& C : std::vector<TCase>{{0, 2, {"C", "B", "A"}},
                                           {2, 0, {"C", "B", "A"}},
                                           {0, 1, {"B", "A", "C"}},
                                           {1, 1, {"A", "B", "C"}},
                                           {0, 5, {"A", "B", "C"}},
                                           {-1, 0, {"A", "B", "C"}}}) {
    TSampleModel M;
    for (const char* N : {"A", "B", "C"}) AddNamed(*M.Smalls(), N, omCreated);
    M.Smalls()->Exchange(C.I, C.J);
    EXPECT_EQ(Names(*M.Smalls()), C.Expected) << C.I << "," << C.J;
  }
}

// CollectChanges copies inserted and updated objects into Target with their states and GUIDs and
// resets the originals to omCreated. Deleted objects leave the source and go to Target, while
// unchanged objects stay and are not copied.
TEST(ObjectModel, CollectChangesHandsOnInsertedUpdatedAndDeleted) {
  TSampleModel M;
  TXOMClass Target(TSmall::StaticClass(), nullptr, 0, "Changes");
  AddNamed(*M.Smalls(), "clean", omCreated);
  AddNamed(*M.Smalls(), "new", omInserted);
  AddNamed(*M.Smalls(), "changed", omUpdated);
  AddNamed(*M.Smalls(), "gone", omDeleted);
  AddNamed(*M.Smalls(), "gone too", omDeleted);
  M.Smalls()->CollectChanges(&Target);
  EXPECT_EQ(Names(*M.Smalls()), (std::vector<std::string>{"clean", "new", "changed"}));
  for (int I = 0; I < 3; ++I) EXPECT_EQ(M.Smalls()->GetItem(I)->State(), omCreated);
  EXPECT_EQ(Names(Target), (std::vector<std::string>{"new", "changed", "gone", "gone too"}));
  EXPECT_EQ(Target.GetItem(0)->State(), omInserted);
  EXPECT_EQ(Target.GetItem(1)->State(), omUpdated);
  EXPECT_EQ(Target.GetItem(1)->GUID(), M.Smalls()->GetItem(2)->GUID());
  EXPECT_EQ(Target.GetItem(2)->State(), omDeleted);
  // Without a target the deleted objects are destroyed.
  AddNamed(*M.Smalls(), "drop", omDeleted);
  M.Smalls()->CollectChanges(nullptr);
  EXPECT_EQ(M.Smalls()->Count(), 3);
}

// Each entry in the change set is applied by state. An inserted one with a new GUID is added, an
// updated one is assigned to the object with its GUID and marks it omUpdated, and a deleted one
// marks its match omDeleted. An update for an object that is already omUpdated is dropped. Every
// applied or dropped entry leaves the set, and only the omCreated entry stays.
TEST(ObjectModel, MergeChanges) {
  TSampleModel M;
  TXOMClass Set(TSmall::StaticClass(), nullptr, 0, "Changes");
  TSmall* Clean = AddNamed(*M.Smalls(), "clean", omCreated);
  TSmall* Busy = AddNamed(*M.Smalls(), "busy", omUpdated);
  TSmall* ToDelete = AddNamed(*M.Smalls(), "to delete", omCreated);

  TSmall* NewEntry = AddNamed(Set, "new", omInserted);
  TSmall* Twin = AddNamed(Set, "twin", omInserted);
  Twin->SetGUID(Clean->GUID());
  TSmall* Update = AddNamed(Set, "clean, updated", omUpdated);
  Update->SetGUID(Clean->GUID());
  Update->SetWidth(42);
  TSmall* Lost = AddNamed(Set, "busy elsewhere", omUpdated);
  Lost->SetGUID(Busy->GUID());
  TSmall* Delete = AddNamed(Set, "delete", omDeleted);
  Delete->SetGUID(ToDelete->GUID());
  AddNamed(Set, "skip", omCreated);
  const std::string NewGUID = NewEntry->GUID();

  M.Smalls()->MergeChanges(&Set);
  EXPECT_EQ(Names(Set), (std::vector<std::string>{"skip"}));
  // Three originals plus "new": the twin inserted under an existing GUID adds no object.
  ASSERT_EQ(M.Smalls()->Count(), 4);
  EXPECT_EQ(M.Smalls()->FindByGUID(NewGUID)->Name(), "new");
  EXPECT_EQ(Clean->Name(), "clean, updated");
  EXPECT_EQ(Clean->Width(), 42);
  EXPECT_EQ(Clean->State(), omUpdated);
  EXPECT_EQ(Busy->Name(), "busy");  // pending changes of its own: the entry is dropped
  EXPECT_EQ(ToDelete->State(), omDeleted);
}

// CopyInto copies properties and GUID and sets Origin to the source. Without the force flag, a
// target that already holds the GUID has that object assigned and returned, and with the flag a
// second object is added. CloneInto follows the same rule but carries only the GUID.
TEST(ObjectModel, CopyingObjectsAndClasses) {
  TSampleModel M;
  TSmall* A = AddNamed(*M.Smalls(), "a", omCreated);
  A->SetTitle("title");
  A->SetRating(2.5);
  TXOMClass Other(TSmall::StaticClass(), nullptr, 0, "Other");
  auto* Copy = static_cast<TSmall*>(A->CopyInto(&Other, false));
  EXPECT_EQ(Copy->Title(), "title");
  EXPECT_EQ(Copy->GUID(), A->GUID());
  EXPECT_EQ(Copy->Origin(), A);
  A->SetTitle("changed");
  EXPECT_EQ(A->CopyInto(&Other, false), Copy);  // same GUID: assigned, not added
  EXPECT_EQ(Copy->Title(), "changed");
  EXPECT_EQ(Other.Count(), 1);
  EXPECT_NE(A->CopyInto(&Other, true), Copy);
  EXPECT_EQ(Other.Count(), 2);
  EXPECT_EQ(A->CloneInto(&Other, false), Copy);
  auto* Clone = static_cast<TSmall*>(A->CloneInto(&Other, true));
  EXPECT_EQ(Clone->GUID(), A->GUID());
  EXPECT_EQ(Clone->Title(), "");  // a clone carries identity only

  // AssignKeepGUID takes the properties but keeps the object's own GUID.
  TSmall Keep;
  const std::string Own = Keep.GUID();
  Keep.AssignKeepGUID(A);
  EXPECT_EQ(Keep.Title(), "changed");
  EXPECT_EQ(Keep.GUID(), Own);

  // Missing already holds an unnamed object with a's GUID, so CopyMissingTo adds only "b", and the
  // placeholder keeps its empty name.
  TXOMClass Missing(TSmall::StaticClass(), nullptr, 0, "Missing");
  AddNamed(*M.Smalls(), "b", omCreated);
  Missing.Add()->SetGUID(A->GUID());
  M.Smalls()->CopyMissingTo(&Missing);
  EXPECT_EQ(Names(Missing), (std::vector<std::string>{"", "b"}));

  TXOMClass Whole(TSmall::StaticClass(), nullptr, 0, "Whole");
  AddNamed(Whole, "old", omCreated);
  // Assign replaces the old content entirely and takes over the source class's name as well.
  Whole.Assign(M.Smalls());
  EXPECT_EQ(Names(Whole), Names(*M.Smalls()));
  EXPECT_EQ(Whole.Name(), "Smalls");
}

// AssignProps without deep copying copies plain properties, the published Frame sub-object and the
// string list, but not the Kids class. AssignObject copies Kids as well as the GUID.
TEST(ObjectModel, DeepAssignCopiesSubObjectsAndCollections) {
  TSample Source;
  Source.SetText("x");
  Source.Frame()->SetWidth(4);
  Source.Lines()->Add("line");
  static_cast<TSmall*>(Source.Kids()->Add())->SetTitle("kid");
  TSample Dest;
  Dest.AssignProps(&Source, false);
  EXPECT_EQ(Dest.Text(), "x");
  EXPECT_EQ(Dest.Frame()->Width(), 4);  // a plain published sub-object: property by property
  EXPECT_EQ(Dest.Lines()->Lines(), std::vector<std::string>{"line"});
  EXPECT_EQ(Dest.Kids()->Count(), 0);  // classes only when deep
  Dest.AssignObject(&Source);
  EXPECT_EQ(Dest.Kids()->Count(), 1);
  EXPECT_EQ(Dest.GUID(), Source.GUID());
}

// Without force, MoveToClass refuses when the target holds the same GUID and returns nullptr. With
// force it moves, sets omUpdated and empties the source. A null target destroys the object,
// leaving only Other's placeholder.
TEST(ObjectModel, MovingBetweenClasses) {
  TSampleModel M;
  TXOMClass Other(TSmall::StaticClass(), nullptr, 0, "Other");
  TSmall* A = AddNamed(*M.Smalls(), "a", omCreated);
  Other.Add()->SetGUID(A->GUID());
  EXPECT_EQ(A->MoveToClass(&Other, false), nullptr);  // same GUID there: stays
  EXPECT_EQ(A->Collection(), M.Smalls());
  EXPECT_EQ(A->MoveToClass(&Other, true), A);
  EXPECT_EQ(A->Collection(), &Other);
  EXPECT_EQ(A->State(), omUpdated);
  EXPECT_EQ(M.Smalls()->Count(), 0);
  EXPECT_EQ(A->MoveToClass(nullptr, true), nullptr);  // destroyed
  EXPECT_EQ(Other.Count(), 1);
  Other.GetItem(0)->MoveTo(&Trashbin());
  EXPECT_EQ(Other.Count(), 0);
}

// Adding and deleting set Modified. MarkAllTrue also marks objects added afterwards, so B starts
// marked. After Unmark, the first object is the only marked one.
TEST(ObjectModel, MarkingAndModifiedFlag) {
  TSampleModel M;
  EXPECT_FALSE(M.Modified());
  M.AddSmall();
  EXPECT_TRUE(M.Modified());
  M.Smalls()->MarkAllTrue();
  TSmall* B = M.AddSmall();
  EXPECT_TRUE(B->Marked());
  B->Unmark();
  EXPECT_EQ(M.Smalls()->MarkedCount(), 1);
  EXPECT_EQ(M.Smalls()->UnmarkedCount(), 1);
  M.SetModified(false);
  M.Smalls()->Delete(0);
  EXPECT_TRUE(M.Modified());
}

// FindClassByName ignores case. A TXOMClass built with the model as owner joins the registry and
// leaves it when destroyed. Reset empties both classes without setting Modified.
TEST(ObjectModel, ClassRegistry) {
  auto M = std::make_unique<TSampleModel>();
  EXPECT_EQ(M->ModelClasses().Count(), 2);
  EXPECT_EQ(M->FindClassByName("SMALLS"), M->Smalls());
  EXPECT_EQ(M->FindClassByName("none"), nullptr);
  {
    TXOMClass Extra(TSmall::StaticClass(), M.get(), 0, "Extra");
    EXPECT_EQ(M->ModelClasses().Count(), 3);
  }
  EXPECT_EQ(M->ModelClasses().Count(), 2);
  M->AddSmall();
  M->AddSample();
  M->SetModified(false);
  M->Reset();
  EXPECT_EQ(M->Smalls()->Count() + M->Samples()->Count(), 0);
  EXPECT_FALSE(M->Modified());
}

// After a compressed save, loading with the flag set wrongly still succeeds through the retry. It
// replaces N's earlier small, clears Modified and turns notifications back on. A plain save starts
// with the "TPF0" signature, and loading it with the compressed flag also takes the retry.
TEST_F(ModelFiles, CompressedFilesLoadThroughTheRetry) {
  TSampleModel M;
  M.SetTitle("zipped");
  M.AddSmall()->SetTitle("one");
  const std::string F = File("m.vev");
  M.SaveToFile(F, true);
  EXPECT_FALSE(M.Modified());
  EXPECT_EQ(static_cast<uint8_t>(Content(F)[0]), 0x78);  // zlib header
  TSampleModel N;
  N.AddSmall();
  N.SetModified(true);
  N.LoadFromFile(F, false);  // wrong setting: the retry reads it
  EXPECT_EQ(N.Title(), "zipped");
  EXPECT_EQ(Names(*N.Smalls()), (std::vector<std::string>{""}));
  EXPECT_EQ(static_cast<TSmall*>(N.Smalls()->GetItem(0))->Title(), "one");
  EXPECT_FALSE(N.Modified());
  EXPECT_TRUE(N.NotificationsOn());
  M.SaveToFile(F, false);
  EXPECT_EQ(Content(F).substr(0, 4), "TPF0");
  TSampleModel P;
  P.LoadFromFile(F, true);
  EXPECT_EQ(P.Title(), "zipped");
}

TEST_F(ModelFiles, FixturesFromOutsideLoad) {
  for (const auto& [Name, Compressed] :
       std::vector<std::pair<std::string, bool>>{{"whole.bin", false}, {"whole.zlib", true}}) {
    TSampleModel M;
    M.LoadFromFile(std::string(VEV_TEST_DATA) + "/model/" + Name, Compressed);
    EXPECT_EQ(M.Name(), "Model1");
    EXPECT_EQ(M.Title(), "Zipped");
    EXPECT_EQ(M.Samples()->Count(), 2);
  }
}

// Each bad file must raise EReadError whose message starts with the expected text; only the prefix
// is compared because the detail after the colon varies. The model must compare byte-equal to its
// state before, with notifications on again.
TEST_F(ModelFiles, BadFilesRaiseTheFirstErrorAndKeepTheModel) {
  TSampleModel Good;
  Good.SetTitle("good");
  TMemoryStream Zipped;
  Good.SaveToStream(Zipped, true);
  std::vector<uint8_t> Corrupt = Zipped.Data();
  // Flipping bits in a middle byte spoils the compressed stream; the 6-byte copy ends long before
  // the data does.
  Corrupt[Corrupt.size() / 2] ^= 0x55;
  std::vector<uint8_t> Short(Zipped.Data().begin(), Zipped.Data().begin() + 6);
  const std::vector<std::tuple<std::string, std::vector<uint8_t>, bool, std::string>> Cases = {
      {"corrupt zlib", Corrupt, true, "The compressed model data is corrupt: "},
      {"truncated zlib", Short, true, "The compressed model data is corrupt: the data ends early"},
      {"plain garbage",
       {'x', 'y'},
       false,
       "Invalid stream format: the signature \"TPF0\" is missing"},
      {"garbage as zlib", {'x', 'y'}, true, "The compressed model data is corrupt: "},
  };
  for (const auto& [Name, Data, Compressed, Message] : Cases) {
    SCOPED_TRACE(Name);
    const std::string F = File("bad.vev");
    {
      std::ofstream Out(F, std::ios::binary);
      Out.write(reinterpret_cast<const char*>(Data.data()),
                static_cast<std::streamsize>(Data.size()));
    }
    TSampleModel M;
    M.SetTitle("before");
    M.AddSmall();
    const auto Before = M.ToBinary();
    try {
      M.LoadFromFile(F, Compressed);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_EQ(std::string(E.what()).substr(0, Message.size()), Message);
    }
    EXPECT_TRUE(M.ToBinary() == Before);
    EXPECT_TRUE(M.NotificationsOn());
  }
}

TEST_F(ModelFiles, ZlibBombIsRefused) {
  // 16 MiB of zeros compress to about 16 KiB: within what that input may give.
  std::vector<uint8_t> Zeros(size_t{1} << 24, 0);
  const auto Small = CompressModelData(Zeros);
  EXPECT_EQ(DecompressModelData(Small).size(), Zeros.size());
  // Output beyond the limit is refused instead of filling memory.
  try {
    // With a limit of 100000 bytes, the 16 MiB output must be refused as soon as it passes the
    // limit.
    DecompressModelData(Small, 100000);
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(),
                 "The compressed model data is corrupt: it expands beyond any valid size");
  }
}

// A missing file is ignored by both overloads: nothing is thrown, and title and Modified stay.
TEST_F(ModelFiles, MissingFileChangesNothing) {
  TSampleModel M;
  M.SetTitle("kept");
  M.SetModified(true);
  M.LoadFromFile(File("none.vev"), true);
  M.LoadFromFile(File("none.vev"));
  EXPECT_EQ(M.Title(), "kept");
  EXPECT_TRUE(M.Modified());
}

// The "fail" thumb makes the save throw EWriteError; the earlier file must keep its exact bytes,
// and the stale backup must be gone too.
TEST_F(ModelFiles, SavingOverAFileKeepsNoBackupAndNeverLosesThePrevious) {
  const std::string F = File("m.vev");
  TSampleModel First;
  First.SetTitle("first");
  First.SaveToFile(F, true);
  const std::string Previous = Content(F);
  // A stale backup from an earlier crash is replaced and removed.
  std::ofstream(F + ".~bu~") << "stale";

  TSampleModel Failing;
  Failing.SetTitle("second");
  Failing.AddSample()->SetThumb("fail");
  EXPECT_THROW(Failing.SaveToFile(F, true), EWriteError);
  EXPECT_EQ(Content(F), Previous);
  EXPECT_FALSE(fs::exists(F + ".~bu~"));
  // Exactly one entry: no backup or temporary file remains after the failed save.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

  Failing.Samples()->Clear();
  // After clearing the failing sample, a plain save over the compressed file succeeds and also
  // leaves no backup.
  Failing.SaveToFile(F, false);
  EXPECT_FALSE(fs::exists(F + ".~bu~"));
  TSampleModel Check;
  Check.LoadFromFile(F, false);
  EXPECT_EQ(Check.Title(), "second");
}

// The default overloads round-trip without compression. CreateStream starts at position 0 with the
// same bytes as ToBinary. Text written by SaveToText loads even with the compressed flag set.
TEST_F(ModelFiles, PlainFilesAndTextOfTheLowestLayer) {
  TSampleModel M;
  M.SetTitle("plain");
  M.SetModified(true);
  const std::string F = File("plain.vev");
  M.SaveToFile(F);
  EXPECT_FALSE(M.Modified());
  TSampleModel N;
  N.LoadFromFile(F);
  EXPECT_EQ(N.Title(), "plain");
  auto S = M.CreateStream();
  EXPECT_EQ(S->Position(), 0);
  EXPECT_TRUE(S->Data() == M.ToBinary());
  std::string Text;
  M.SaveToText(Text);
  std::ofstream(File("text.vev"), std::ios::binary) << Text;
  TSampleModel T;
  T.LoadFromFile(File("text.vev"), true);  // a text file loads too, through the retry
  EXPECT_EQ(T.Title(), "plain");
}

// ReadStoredForm replaces objects but keeps the same class instance, whose loaded objects point
// back to it, and adds no classes.
TEST(ObjectModel, LoadingReplacesContentsButKeepsTheClasses) {
  TSampleModel Source;
  Source.AddSmall()->SetTitle("loaded");
  TSampleModel M;
  TXOMClass* Smalls = M.Smalls();
  M.AddSmall()->SetTitle("old");
  M.ReadStoredForm(Source.ToBinary());
  EXPECT_EQ(M.Smalls(), Smalls);
  ASSERT_EQ(Smalls->Count(), 1);
  EXPECT_EQ(static_cast<TSmall*>(Smalls->GetItem(0))->Title(), "loaded");
  EXPECT_EQ(Smalls->GetItem(0)->Collection(), Smalls);
  EXPECT_EQ(M.ModelClasses().Count(), 2);
}

// Classes made with coCreateRelations get their own relation registry named "rels: " plus the
// class name, and that registry is not counted among the model's classes, so the count is 2 plus
// Links and Extra. Destroying Extra clears TargetClass in the model's entry but keeps the entry.
// Registering and unregistering leave Modified unset.
TEST(ObjectModel, RelationRegistry) {
  auto M = std::make_unique<TSampleModel>();
  TXOMClass Links(TSmall::StaticClass(), M.get(), coCreateRelations, "Links");
  auto Extra =
      std::make_unique<TXOMClass>(TSmall::StaticClass(), M.get(), coCreateRelations, "Extra");
  EXPECT_EQ(M->ModelClasses().Count(), 4);  // the registries are no classes of the model
  M->RegisterRelation(&Links, M->Smalls(), nullptr, Extra.get(), "has", "belongs to", 2);
  ASSERT_EQ(M->ModelRelations().Count(), 1);
  EXPECT_EQ(M->ModelRelations().GetRelationEntry(0)->RelationName, "Links");
  EXPECT_EQ(M->CollectRelations(M->Smalls(), 1).size(), 1u);
  EXPECT_EQ(M->CollectRelations(M->Smalls(), 2).size(), 0u);
  EXPECT_EQ(Extra->GetRelations()->Count(), 1);
  EXPECT_EQ(Extra->GetRelations()->Name(), "rels: Extra");
  EXPECT_EQ(Extra->GetRelations()->GetRelationEntry(0)->Flags, 2);
  EXPECT_EQ(M->Smalls()->GetRelations(), nullptr);  // made without the option
  Extra.reset();                                    // a destroyed class leaves the relation entries
  EXPECT_EQ(M->ModelRelations().GetRelationEntry(0)->TargetClass, nullptr);
  EXPECT_EQ(M->ModelRelations().GetRelationEntry(0)->SourceClass, M->Smalls());
  M->UnregisterRelation(M->Smalls(), nullptr, nullptr);
  EXPECT_EQ(M->ModelRelations().Count(), 0);
  EXPECT_FALSE(M->Modified());
}

// A class owned by a loaded sample is taken over by the loading model: its owner becomes M, it can
// be found by name, and the class count rises to 3.
TEST(ObjectModel, ClassesOfLoadedObjectsMoveToTheLoadingModel) {
  TSampleModel Source;
  static_cast<TSmall*>(Source.AddSample()->Registered()->Add())->SetTitle("inner");
  auto M = std::make_unique<TSampleModel>();
  M->ReadStoredForm(Source.ToBinary());
  auto* S = static_cast<TSample*>(M->Samples()->GetItem(0));
  ASSERT_NE(S->Registered(), nullptr);
  EXPECT_EQ(S->Registered()->Owner(), M.get());
  EXPECT_EQ(M->FindClassByName("Registered"), S->Registered());
  EXPECT_EQ(S->Registered()->Count(), 1);
  EXPECT_EQ(M->ModelClasses().Count(), 3);
  M.reset();  // no registry of the fresh model is touched any more
}
