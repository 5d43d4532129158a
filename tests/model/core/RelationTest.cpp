/*
 * Tests relations between classes. Each link is an object in the relation's class that refers to a
 * source, a target and an optional second target, and the relation's flags decide what destroying
 * any of those does. Restrict makes destroying a linked end throw ERIFailed and leaves the object
 * in its class; cascade removes the links along with the end and can reach relations whose source
 * is another relation. The fixture model builds three classes and one relation, and Destroy drives
 * four destruction paths so each flag set is checked against each path. Further tests cover
 * failure messages, CanDestroy, self relations, Clear, lookups and the model's relation registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "model/core/PropEngine.h"
#include "model/core/Relation.h"

using namespace vev;
using namespace vev::test;

namespace {

// People shown in albums at places: a relation from People to Albums with
// Places as the second target.
class TLinkModel : public TXOMModel {
 public:
  // The classes are built with coCreateRelations, and the relation's links use the base object
  // class. The two texts label the source and target ends. People is wired to Albums, with Places
  // as the second target, under the given flags.
  explicit TLinkModel(uint8_t Flags)
      : People(TSmall::StaticClass(), this, coCreateRelations, "People"),
        Albums(TSmall::StaticClass(), this, coCreateRelations, "Albums"),
        Places(TSmall::StaticClass(), this, coCreateRelations, "Places"),
        Shows(TXOMObject::StaticClass(), this, "person", "album", "Shows") {
    Shows.SetRelation(&People, &Albums, Flags, &Places);
  }
  TXOMClass People, Albums, Places;
  TXOMRelation Shows;
};

// Indexes into the test's array of ends, with eLink standing for the link object itself; EndNames
// follows the same order for trace messages.
enum TEnd { eSource, eTarget, eTarget2, eLink };
const char* const EndNames[] = {"source", "target", "second target", "link"};

// The ways an object is destroyed through its class.
enum THow { hFree, hMoveToTrash, hDeleteByGUID, hDelete };

// The cast assumes the object belongs to a TXOMClass. Moving to a null collection counts as one of
// the destruction paths.
void Destroy(TOMObject* Object, THow How) {
  auto* Class = static_cast<TXOMClass*>(Object->Collection());
  switch (How) {
    case hFree:
      Object->Free();
      break;
    case hMoveToTrash:
      Object->MoveTo(nullptr);
      break;
    case hDeleteByGUID:
      Class->DeleteByGUID(Object->GUID());
      break;
    case hDelete:
      Class->Delete(Object->Index());
      break;
  }
}

// The separator placed between the parts of an ERIFailed message.
const std::string Sep = "\n\r\n\r";

}  // namespace

// Each case destroys ends in the listed order, expecting either a throw or success, and then
// counts the links left. The model is rebuilt for every case and every path, so no state carries
// over.
TEST(Relations, LinkKindsAgainstDestructionOrders) {
  struct TStep {
    TEnd End;
    bool Raises;
  };
  struct TCase {
    uint8_t Flags;
    std::vector<TStep> Steps;
    int LinksLeft;
  };
  const std::vector<TCase> Cases = {
      // No integrity: every end goes, the link stays behind.
      {0, {{eSource, false}, {eTarget, false}, {eTarget2, false}}, 1},
      {0, {{eLink, false}, {eSource, false}}, 0},
      // Restrict: no end goes while the link is there; once it is gone, all do.
      {rfRestrict, {{eSource, true}, {eTarget, true}, {eTarget2, true}}, 1},
      {rfRestrict, {{eTarget, true}, {eLink, false}, {eTarget, false}, {eSource, false}}, 0},
      {rfRestrict, {{eLink, false}, {eSource, false}, {eTarget2, false}}, 0},
      // Cascade: any end takes the link with it; the other ends are then free.
      {rfCascade, {{eSource, false}, {eTarget, false}, {eTarget2, false}}, 0},
      {rfCascade, {{eTarget, false}, {eSource, false}}, 0},
      {rfCascade, {{eTarget2, false}, {eTarget, false}}, 0},
      // Both: restrict decides first, and the link stays.
      {rfRestrict | rfCascade, {{eSource, true}, {eTarget2, true}}, 1},
      {rfRestrict | rfCascade, {{eLink, false}, {eTarget, false}}, 0},
  };
  for (const THow How : {hFree, hMoveToTrash, hDeleteByGUID, hDelete}) {
    for (const TCase& C : Cases) {
      TLinkModel M(C.Flags);
      // One person, one album and one place, joined by a single link.
      TOMObject* Ends[] = {M.People.AddObject(), M.Albums.AddObject(), M.Places.AddObject()};
      TOMObject* Link = M.Shows.Link(Ends[0], Ends[1], Ends[2]);
      // A bystander in every class never takes part.
      for (TXOMClass* K : {&M.People, &M.Albums, &M.Places}) K->AddObject();
      for (const TStep& S : C.Steps) {
        SCOPED_TRACE(testing::Message() << "flags " << int(C.Flags) << ", how " << int(How)
                                        << ", destroying the " << EndNames[S.End]);
        TOMObject* Victim = S.End == eLink ? Link : Ends[S.End];
        // The class is captured before destroying, because the victim may be gone afterwards.
        TOMClass* Home = Victim->Collection();
        const int Before = Home->Count();
        if (S.Raises) {
          EXPECT_THROW(Destroy(Victim, How), ERIFailed);
          // A refused destroy leaves the count unchanged and the object still in its class.
          EXPECT_EQ(Home->Count(), Before);
          EXPECT_EQ(Victim->Collection(), Home);
        } else {
          EXPECT_NO_THROW(Destroy(Victim, How));
          EXPECT_EQ(Home->Count(), Before - 1);
        }
      }
      EXPECT_EQ(M.Shows.Count(), C.LinksLeft) << "flags " << int(C.Flags);
      // The bystanders show that only the targeted objects were removed.
      for (TXOMClass* K : {&M.People, &M.Albums, &M.Places}) EXPECT_GE(K->Count(), 1);
    }
  }
}

// Without in-caption properties the caption is "...", followed by the separator, two fixed
// sentences and the relation name in quotes.
TEST(Relations, FailureMessageNamesCaptionAndRelation) {
  TLinkModel M(rfRestrict);
  TOMObject* Person = M.People.AddObject();
  M.Shows.Link(Person, M.Albums.AddObject());
  try {
    Person->Free();
    FAIL() << "no ERIFailed";
  } catch (const ERIFailed& E) {
    EXPECT_EQ(std::string(E.what()), "...: " + Sep + "Referential integrity violated." + Sep +
                                         "There are still related objects defined." + Sep +
                                         "\"Shows\".");
  }
  // With an in-caption property the caption is its text.
  auto* Album = static_cast<TSmall*>(M.Albums.AddObject());
  Album->FindPropDef("Title")->InCaption = true;
  Album->SetTitle("Summer");
  M.Shows.Link(M.People.AddObject(), Album);
  try {
    Album->Free();
    FAIL() << "no ERIFailed";
  } catch (const ERIFailed& E) {
    // "Summer: " plus the four-character separator is exactly the twelve characters compared.
    EXPECT_EQ(std::string(E.what()).substr(0, 12), "Summer: " + Sep);
  }
  // Reset because the definition is shared by every TSmall, so later tests would otherwise see it.
  Album->FindPropDef("Title")->InCaption = false;
}

// CanDestroy puts the blocking relation's name into Reason. The Mask10 and Mask8 variants give
// different answers for the same linked person.
TEST(Relations, CanDestroyAnswersWithTheRelationName) {
  TLinkModel M(rfRestrict);
  auto* Person = static_cast<TXOMObject*>(M.People.AddObject());
  auto* Lonely = static_cast<TXOMObject*>(M.People.AddObject());
  M.Shows.Link(Person, M.Albums.AddObject());
  std::string Reason;
  EXPECT_FALSE(Person->CanDestroy(Reason));
  EXPECT_EQ(Reason, "Shows");
  EXPECT_FALSE(Person->CanDestroyMask10(Reason));
  EXPECT_TRUE(Person->CanDestroyMask8(Reason));  // bit 2 is not in the mask
  EXPECT_TRUE(Lonely->CanDestroy(Reason));
  // An object outside any class has no relations to check.
  TSmall Free;
  EXPECT_TRUE(Free.CanDestroy(Reason));  // no class
}

// When source and target are the same class, both ends of a link are protected.
TEST(Relations, SelfRelationProtectsBothRoles) {
  TXOMModel M;
  TXOMClass People(TSmall::StaticClass(), &M, 0, "People");
  TXOMRelation Knows(TXOMObject::StaticClass(), &M, "who", "whom", "Knows");
  Knows.SetRelation(&People, &People, rfRestrict);
  TOMObject* A = People.AddObject();
  TOMObject* B = People.AddObject();
  Knows.Link(A, B);
  EXPECT_THROW(A->Free(), ERIFailed);
  EXPECT_THROW(B->Free(), ERIFailed);  // the target, in a class that is also the source
  EXPECT_EQ(People.Count(), 2);
}

// Clear removes objects without running integrity checks, so the link survives even under
// restrict.
TEST(Relations, ClearingSkipsTheChecks) {
  TLinkModel M(rfRestrict);
  M.Shows.Link(M.People.AddObject(), M.Albums.AddObject());
  M.People.Clear();
  EXPECT_EQ(M.People.Count(), 0);
  EXPECT_EQ(M.Shows.Count(), 1);
}

TEST(Relations, CascadeReachesFurtherRelations) {
  // Destroying an album cascades to its links, whose own relation cascades on.
  TXOMModel M;
  TXOMClass Albums(TSmall::StaticClass(), &M, 0, "Albums");
  TXOMClass Notes(TSmall::StaticClass(), &M, 0, "Notes");
  TXOMRelation Holds(TXOMObject::StaticClass(), &M, "album", "note", "Holds");
  TXOMRelation Marks(TXOMObject::StaticClass(), &M, "link", "note", "Marks");
  Holds.SetRelation(&Albums, &Notes, rfCascade);
  Marks.SetRelation(&Holds, &Notes, rfCascade);
  TOMObject* Album = Albums.AddObject();
  TOMObject* Link = Holds.Link(Album, Notes.AddObject());
  // Marks has Holds as its source class, so a link can itself be the source of another link.
  Marks.Link(Link, Notes.AddObject());
  Album->Free();
  EXPECT_EQ(Holds.Count(), 0);
  EXPECT_EQ(Marks.Count(), 0);
  // Cascade removes links, never the other ends, so both notes remain.
  EXPECT_EQ(Notes.Count(), 2);
}

// FindLinked matches on the ends it is given and treats null as any. Its arguments are source,
// second target, then target, and all nulls return the first link.
TEST(Relations, FindLinkedAndUnlink) {
  TLinkModel M(0);
  TOMObject* P1 = M.People.AddObject();
  TOMObject* P2 = M.People.AddObject();
  TOMObject* A = M.Albums.AddObject();
  TOMObject* Beach = M.Places.AddObject();
  TOMObject* Town = M.Places.AddObject();
  TOMObject* L1 = M.Shows.Link(P1, A, Beach);
  TOMObject* L2 = M.Shows.Link(P1, A, Town);
  M.Shows.Link(P2, A, Beach);
  EXPECT_EQ(M.Shows.FindLinked(P1, nullptr, A), L1);
  EXPECT_EQ(M.Shows.FindLinked(P1, Town, nullptr), L2);
  EXPECT_EQ(M.Shows.FindLinked(nullptr, nullptr, nullptr), L1);
  EXPECT_EQ(M.Shows.FindLinked(P2, Town, A), nullptr);
  EXPECT_EQ(M.Shows.LinkSource(*L2), P1);
  EXPECT_EQ(M.Shows.LinkTarget2(*L2), Town);
  // Unlink takes target before second target, the reverse of FindLinked.
  M.Shows.Unlink(P1, A, Town);
  EXPECT_EQ(M.Shows.Count(), 2);
  M.Shows.Unlink(P1, A);  // every second target
  ASSERT_EQ(M.Shows.Count(), 1);
  EXPECT_EQ(M.Shows.GetItem(0)->SourceGUID(), P2->GUID());
  // An end destroyed without integrity resolves to none, not to a freed object.
  TOMObject* Left = M.Shows.GetItem(0);
  EXPECT_EQ(M.Shows.LinkSource(*Left), P2);
  P2->Free();
  EXPECT_EQ(M.Shows.LinkSource(*Left), nullptr);
}

// A relation registers with the model on SetRelation, and calling SetRelation again updates that
// same entry. Each class lists the relation, and objects added later count it.
TEST(Relations, RegistryFollowsTheRelationAndItsClasses) {
  TXOMModel M;
  auto People = std::make_unique<TXOMClass>(TSmall::StaticClass(), &M, coCreateRelations, "People");
  TXOMClass Albums(TSmall::StaticClass(), &M, coCreateRelations, "Albums");
  auto Shows =
      std::make_unique<TXOMRelation>(TXOMObject::StaticClass(), &M, "person", "album", "Shows");
  EXPECT_FALSE(Shows->IsRegistered());
  Shows->SetRelation(People.get(), &Albums, rfRestrict);
  ASSERT_TRUE(Shows->IsRegistered());
  Shows->SetRelation(People.get(), &Albums, rfCascade);  // the same entry, updated
  ASSERT_EQ(M.ModelRelations().Count(), 1);
  TModelRelation* E = M.ModelRelations().GetRelationEntry(0);
  EXPECT_EQ(E->Flags, rfCascade);
  EXPECT_EQ(E->Text1, "person");
  EXPECT_EQ(Albums.GetRelations()->Count(), 1);
  EXPECT_EQ(static_cast<TXOMObject*>(Albums.AddObject())->RelationCount(), 1);
  // A class that goes leaves the entry without that end; the relation forgets it too.
  People.reset();
  EXPECT_EQ(E->SourceClass, nullptr);
  EXPECT_EQ(Shows->SourceClass(), nullptr);
  Albums.AddObject()->Free();  // no end to look at any more, and no crash
  // Destroying the relation removes its model entry and its listing in Albums.
  Shows.reset();
  EXPECT_EQ(M.ModelRelations().Count(), 0);
  EXPECT_EQ(Albums.GetRelations()->Count(), 0);
}
