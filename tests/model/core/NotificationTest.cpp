#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestClasses.h"
#include "model/core/PropEngine.h"

using namespace vev;
using namespace vev::test;

namespace {

// What a callback heard.
struct THeard {
  int Event;
  std::string Object;  // the object's Name, or the class's for event 11
  std::string Prop;
  std::thread::id Thread;
  bool operator==(const THeard& O) const {
    return Event == O.Event && Object == O.Object && Prop == O.Prop;
  }
};

std::ostream& operator<<(std::ostream& Out, const THeard& H) {
  return Out << "{" << H.Event << " " << H.Object << " " << H.Prop << "}";
}

// A receiver whose method is registered; its identity is the method and the receiver.
class TRecorder {
 public:
  void Heard(TObject*, TPublishedObject* Object, int Event, const std::string& Prop, TXOMClass*) {
    std::string Name;
    if (auto* O = dynamic_cast<TOMObject*>(Object)) Name = O->Name();
    if (auto* C = dynamic_cast<TOMClass*>(Object)) Name = C->Name();
    std::lock_guard<std::mutex> Guard(Lock);
    Log.push_back({Event, Name, Prop, std::this_thread::get_id()});
    if (Throw) throw Exception("callback fails");
  }
  TXOMCallback Callback() { return NotifyCallback<&TRecorder::Heard>(this); }
  std::vector<THeard> Take() {
    std::lock_guard<std::mutex> Guard(Lock);
    return std::exchange(Log, {});
  }
  std::mutex Lock;
  std::vector<THeard> Log;
  bool Throw = false;
};

// A model with one watched class.
class TWatchedModel : public TXOMModel {
 public:
  TWatchedModel() : Items(TSmall::StaticClass(), this, coCreateNotifiers, "Items") {
    Items.SetNotifications(true);
  }
  TSmall* Add(const std::string& Name) {
    auto* S = static_cast<TSmall*>(Items.AddObject());
    S->SetName(Name);
    return S;
  }
  TXOMClass Items;
};

void SetProp(TXOMObject* Object, const std::string& Name, const TVariant& Value) {
  Object->FindPropDef(Name)->SetValue(nullptr, Object, Value);
}

}  // namespace

TEST(Notifications, SynchronousAtOnceQueuedOnDelivery) {
  TRecorder R;  // outlives the model, which calls it when it goes
  TWatchedModel M;
  M.Items.AddNotifier(R.Callback());
  TSmall* A = M.Add("A");
  SetProp(A, "Width", int64_t{5});
  std::string Message;
  EXPECT_TRUE(A->Validate(nullptr, Message, A->FindPropDef("Width")));
  EXPECT_TRUE(A->Validate(nullptr, Message, nullptr));
  // Validation is heard at once; adding and changing wait for the main thread.
  EXPECT_EQ(R.Take(),
            (std::vector<THeard>{{evPropValidated, "A", "Width", {}}, {evValidated, "A", "", {}}}));
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 2);
  EXPECT_EQ(M.DeliverPending(), 2);
  const std::vector<THeard> Later = R.Take();
  // The added event was queued before the name was set; the callback reads it on delivery.
  EXPECT_EQ(Later, (std::vector<THeard>{{evAdded, "A", "", {}}, {evChanged, "A", "Width", {}}}));
  for (const THeard& H : Later) EXPECT_EQ(H.Thread, std::this_thread::get_id());
  EXPECT_EQ(M.Items.Notifiers()->LastEvent(), evValidated);
}

TEST(Notifications, SameChangeQueuedOnceAndRemovalDropsWhatWaits) {
  TRecorder R;  // outlives the model, which calls it when it goes
  TWatchedModel M;
  M.Items.AddNotifier(R.Callback());
  M.Items.AddNotifier(R.Callback());  // the same identity registers once
  EXPECT_EQ(M.Items.Notifiers()->Count(), 1);
  TSmall* A = M.Add("A");
  TSmall* B = M.Add("B");
  for (int I = 0; I < 3; ++I) SetProp(A, "Width", int64_t{I});
  SetProp(A, "Height", int64_t{1});
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 4);  // 2 added, Width once, Height
  // Destroying B: heard at once, and nothing about B is delivered later.
  B->Free();
  EXPECT_EQ(R.Take(), (std::vector<THeard>{{evRemoving, "B", "", {}}}));
  EXPECT_EQ(M.DeliverPending(), 3);
  EXPECT_EQ(R.Take(), (std::vector<THeard>{{evAdded, "A", "", {}},
                                           {evChanged, "A", "Width", {}},
                                           {evChanged, "A", "Height", {}}}));
  SetProp(A, "Width", int64_t{9});
  M.Items.RemoveNotifier(R.Callback());
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 0);
  EXPECT_EQ(M.DeliverPending(), 0);
  EXPECT_TRUE(R.Take().empty());
}

TEST(Notifications, CallbackRemovingItselfDoesNotSkipTheNext) {
  std::vector<std::string> Calls;
  TXOMCallback First, Second, Third;
  TWatchedModel M;
  TSmall* A = M.Add("A");
  First = {[&](TObject*, TPublishedObject*, int, const std::string&, TXOMClass*) {
             Calls.push_back("first");
             M.Items.RemoveNotifier(First);
           },
           &First, nullptr};
  Second = {[&](TObject*, TPublishedObject*, int, const std::string&, TXOMClass*) {
              Calls.push_back("second");
            },
            &Second, nullptr};
  Third = {[&](TObject*, TPublishedObject*, int, const std::string&, TXOMClass*) {
             Calls.push_back("third");
             M.Items.RemoveNotifier(Second);  // already called this round
           },
           &Third, nullptr};
  for (auto* C : {&First, &Second, &Third}) M.Items.AddNotifier(*C);
  std::string Message;
  A->Validate(nullptr, Message, nullptr);
  EXPECT_EQ(Calls, (std::vector<std::string>{"first", "second", "third"}));
  Calls.clear();
  A->Validate(nullptr, Message, nullptr);
  EXPECT_EQ(Calls, (std::vector<std::string>{"third"}));
}

TEST(Notifications, FailingCallbacksSwallowedOrUnregistered) {
  TRecorder Bad, Good;
  TWatchedModel M;
  Bad.Throw = true;
  M.Items.AddNotifier(Bad.Callback());
  M.Items.AddNotifier(Good.Callback());
  TSmall* A = M.Add("A");
  std::string Message;
  // Synchronous: the failure is swallowed and the next callback still hears it.
  A->Validate(nullptr, Message, nullptr);
  EXPECT_EQ(Bad.Take().size(), 1u);
  EXPECT_EQ(Good.Take().size(), 1u);
  EXPECT_EQ(M.Items.Notifiers()->Count(), 2);
  // Queued: the failing callback is unregistered with what it still had waiting.
  SetProp(A, "Width", int64_t{1});
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 4);
  EXPECT_EQ(M.DeliverPending(), 3);
  EXPECT_EQ(Bad.Take().size(), 1u);
  EXPECT_EQ(Good.Take().size(), 2u);
  EXPECT_EQ(M.Items.Notifiers()->Count(), 1);
  A->Validate(nullptr, Message, nullptr);
  EXPECT_TRUE(Bad.Take().empty());
}

TEST(Notifications, InactiveClassesAndModelsStaySilent) {
  TRecorder R;  // outlives the model, which calls it when it goes
  TWatchedModel M;
  M.Items.AddNotifier(R.Callback());
  M.Items.SetNotifications(false);
  M.Add("A");
  M.SetNotificationsOn(true);
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 0);
  M.Items.SetNotifications(true);
  M.SetNotificationsOn(false);
  M.Add("B");
  EXPECT_EQ(M.NotifyThread().QueuedCount(), 0);
  // A class without a notifier list ignores registration.
  TXOMClass Plain(TSmall::StaticClass(), &M, 0, "Plain");
  Plain.AddNotifier(R.Callback());
  EXPECT_EQ(Plain.Notifiers(), nullptr);
  EXPECT_TRUE(R.Take().empty());
}

TEST(Notifications, DestroyingAClassOrModelIsHeardAtOnce) {
  TRecorder R;
  {
    TWatchedModel M;
    {
      TXOMClass Extra(TSmall::StaticClass(), &M, coCreateNotifiers, "Extra");
      Extra.SetNotifications(true);
      Extra.AddNotifier(R.Callback());
    }
    EXPECT_EQ(R.Take(), (std::vector<THeard>{{evDestroying, "Extra", "", {}}}));
    M.AddNotifierToAll(R.Callback());
    M.Add("A");  // queued, never delivered
  }
  EXPECT_EQ(R.Take(), (std::vector<THeard>{{evDestroying, "Items", "", {}}}));
}

TEST(Notifications, QueuedWorkIsDeliveredOnTheMainThreadOnly) {
  TRecorder R;  // outlives the model, which calls it when it goes
  TWatchedModel M;
  M.Items.AddNotifier(R.Callback());
  TSmall* A = M.Add("A");
  M.DeliverPending();
  R.Take();
  std::promise<std::thread::id> Woken;
  std::atomic<bool> Once{false};
  M.NotifyThread().SetWakeMainThread([&] {
    if (!Once.exchange(true)) Woken.set_value(std::this_thread::get_id());
  });
  int OffMain = -1;
  std::thread Worker([&] {
    SetProp(A, "Width", int64_t{7});
    OffMain = M.DeliverPending();  // not the main thread: nothing happens
  });
  Worker.join();
  EXPECT_EQ(OffMain, 0);
  EXPECT_TRUE(R.Take().empty());
  // The notification thread asks the main thread to deliver; it calls nothing itself.
  auto F = Woken.get_future();
  ASSERT_EQ(F.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const std::thread::id NotifyThread = F.get();
  EXPECT_NE(NotifyThread, std::this_thread::get_id());
  EXPECT_TRUE(R.Take().empty());
  EXPECT_EQ(M.DeliverPending(), 1);
  const auto Log = R.Take();
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Thread, std::this_thread::get_id());
  M.NotifyThread().SetWakeMainThread({});
}

TEST(Notifications, WorkersChangeObjectsWhileTheMainThreadDeliversThenTheModelGoes) {
  constexpr int Workers = 4, Objects = 8, Rounds = 300;
  // The model owns one class per worker.
  struct TStressModel : TXOMModel {
    std::vector<std::unique_ptr<TXOMClass>> Classes;
  };
  std::atomic<int> Delivered{0}, OffMain{0}, AfterFree{0};
  std::atomic<bool> ModelGone{false};
  const std::thread::id Main = std::this_thread::get_id();
  auto M = std::make_unique<TStressModel>();
  TXOMCallback Count{
      [&](TObject*, TPublishedObject* Object, int Event, const std::string&, TXOMClass*) {
        // Removal and destruction are heard at once, on the thread that does them.
        if (Event != evAdded && Event != evChanged) return;
        if (ModelGone) ++AfterFree;
        if (std::this_thread::get_id() != Main) ++OffMain;
        // The object is alive: its identity is readable.
        if (auto* O = dynamic_cast<TOMObject*>(Object)) {
          EXPECT_EQ(O->GUID().size(), 38u);
        }
        ++Delivered;
      },
      &Delivered, nullptr};
  for (int W = 0; W < Workers; ++W) {
    M->Classes.push_back(std::make_unique<TXOMClass>(
        TSmall::StaticClass(), M.get(), coCreateNotifiers, "Worker" + std::to_string(W)));
    M->Classes.back()->SetNotifications(true);
  }
  M->AddNotifierToAll(Count);
  std::atomic<int> Running{Workers};
  std::vector<std::thread> Threads;
  for (int W = 0; W < Workers; ++W)
    Threads.emplace_back([&, W] {
      TXOMClass& C = *M->Classes[static_cast<size_t>(W)];
      std::vector<TSmall*> Mine;
      for (int I = 0; I < Objects; ++I) Mine.push_back(static_cast<TSmall*>(C.AddObject()));
      for (int R = 0; R < Rounds; ++R) {
        TSmall*& S = Mine[static_cast<size_t>(R % Objects)];
        if (R % 2)
          SetProp(S, "Width", int64_t{R});
        else
          SetProp(S, "Title", std::string("t") + std::to_string(R));
        if (R % 50 == 49) {  // one goes, a new one takes its place
          S->Free();
          S = static_cast<TSmall*>(C.AddObject());
        }
      }
      --Running;
    });
  while (Running > 0) {
    M->DeliverPending();
    std::this_thread::yield();
  }
  for (std::thread& T : Threads) T.join();
  EXPECT_GT(Delivered.load(), 0);
  // Work is still waiting when the model, with its classes, goes.
  for (auto& C : M->Classes) SetProp(C->GetXItem(0), "Width", int64_t{-1});
  EXPECT_GE(M->NotifyThread().QueuedCount(), Workers);
  const int Before = Delivered;
  M.reset();
  ModelGone = true;
  EXPECT_EQ(Delivered.load(), Before);
  EXPECT_EQ(AfterFree.load(), 0);
  EXPECT_EQ(OffMain.load(), 0);
}
