/*
 * Keeps per-class lists of notification callbacks and either calls them at once or queues them for
 * a model's main thread. TXOMNotifiers keeps its entries in a shared TState, so a queued
 * notification can hold weak pointers to both its entry and its list. Dispatch either calls each
 * callback directly, or builds one TXOMQueuedNotification per callback and passes it to
 * TXOMNotifyThread::Enqueue, which skips duplicates by key. The worker thread only calls the wake
 * hook and waits; DeliverPending, run on the main thread under FDeliveryLock, pops and calls the
 * entries. Terminate sets the flag, joins the thread and clears the queue once a running delivery
 * has finished.
 */
#include "model/core/Notifier.h"

#include <algorithm>

#include "model/core/PropEngine.h"

namespace vev {

namespace {

// A null property gives an empty name; both the direct and the queued paths go through here.
std::string PropNameOf(const TOMProp* Prop) {
  return Prop ? Prop->PropName : std::string();
}

}  // namespace

// --- TXOMNotifiers ---

TXOMNotifiers::TXOMNotifiers() : FState(std::make_shared<TState>()) {}

// Setting Removed on each entry makes a synchronous Dispatch that still holds its own copy of
// Items skip them from then on.
TXOMNotifiers::~TXOMNotifiers() {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  for (auto& N : FState->Items) N->Removed = true;
  FState->Items.clear();
}

int TXOMNotifiers::Count() const {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  return static_cast<int>(FState->Items.size());
}

std::vector<TXOMCallback> TXOMNotifiers::Callbacks() const {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  std::vector<TXOMCallback> Out;
  for (const auto& N : FState->Items) Out.push_back(N->Callback);
  return Out;
}

// Searches from the back, so the last entry with that identity wins. The lock is recursive, so
// AddNotifier and RemoveNotifier can call this while they already hold it.
std::shared_ptr<TXOMNotifier> TXOMNotifiers::FindNotifier(const TXOMCallback& Callback) const {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  for (auto It = FState->Items.rbegin(); It != FState->Items.rend(); ++It)
    if ((*It)->Callback.SameAs(Callback)) return *It;
  return nullptr;
}

// A callback with no Proc or no Code is rejected before locking. A second add with the same
// identity returns the first entry, so one RemoveNotifier removes it completely.
std::shared_ptr<TXOMNotifier> TXOMNotifiers::AddNotifier(const TXOMCallback& Callback) {
  if (!Callback.IsValid()) return nullptr;
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  // The lookup and the push happen under one lock, so two threads adding the same identity still
  // end up with a single entry.
  if (auto Existing = FindNotifier(Callback)) return Existing;
  auto N = std::make_shared<TXOMNotifier>();
  N->Callback = Callback;
  FState->Items.push_back(N);
  return N;
}

bool TXOMNotifiers::RemoveNotifier(const TXOMCallback& Callback) {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  auto N = FindNotifier(Callback);
  if (!N) return false;
  RemoveEntry(N);
  return true;
}

// Matches by entry pointer, not by identity, so a stale handle cannot remove a later entry that
// was registered with the same identity.
void TXOMNotifiers::RemoveEntry(const std::shared_ptr<TXOMNotifier>& Entry) {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  auto& Items = FState->Items;
  const auto It = std::find(Items.begin(), Items.end(), Entry);
  if (It == Items.end()) return;
  (*It)->Removed = true;
  Items.erase(It);
}

int TXOMNotifiers::LastEvent() const {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  return FState->LastEvent;
}

void TXOMNotifiers::Dispatch(TObject* Sender, TPublishedObject* Object, bool Synchronous, int Event,
                             TOMProp* Prop, TXOMClass* Class, TXOMNotifyThread* Queue) {
  std::lock_guard<std::recursive_mutex> Guard(FState->Lock);
  // Recorded even when no callback is registered.
  FState->LastEvent = Event;
  // A copy of the list: a callback that removes itself or another one, or adds
  // one, changes neither which of the others are called nor how often.
  const std::vector<std::shared_ptr<TXOMNotifier>> Items = FState->Items;
  if (Synchronous || !Queue) {
    const std::string Name = PropNameOf(Prop);
    for (const auto& N : Items) {
      // Removed is checked just before each call. For example, if callback A removes B, B is
      // skipped even though it is still in the copy.
      if (N->Removed || !N->Callback.Proc) continue;
      try {
        N->Callback.Proc(Sender, Object, Event, Name, Class);
      } catch (...) {
        // A failing callback does not keep the others from hearing the event.
      }
    }
    return;
  }
  // The weak From and FromList pointers keep the queue from holding the list alive.
  for (const auto& N : Items) {
    TXOMQueuedNotification E;
    E.Callback = N->Callback;
    E.Sender = Sender;
    E.Object = Object;
    E.Class = Class;
    E.Prop = Prop;
    E.Event = Event;
    E.From = N;
    E.FromList = FState;
    // Enqueue fails only while the thread is terminating, and then no later entry would be
    // accepted either.
    if (!Queue->Enqueue(std::move(E))) break;
  }
}

// --- TXOMNotifyThread ---

TXOMNotifyThread::TXOMNotifyThread() : FMainThread(std::this_thread::get_id()) {
  // Started after FMainThread is set, because Run reads the shared members.
  FThread = std::thread([this] { Run(); });
}

TXOMNotifyThread::~TXOMNotifyThread() {
  Terminate();
}

void TXOMNotifyThread::SetWakeMainThread(std::function<void()> Wake) {
  std::lock_guard<std::mutex> Guard(FLock);
  FWake = std::move(Wake);
}

void TXOMNotifyThread::SetMainThread(std::thread::id Id) {
  std::lock_guard<std::mutex> Guard(FLock);
  FMainThread = Id;
}

bool TXOMNotifyThread::IsMainThread() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FMainThread == std::this_thread::get_id();
}

bool TXOMNotifyThread::Terminating() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FTerminating;
}

// The key uses the callback's identity (Code, Data) rather than Proc, and it leaves Sender out.
// Two notifications that differ only in sender therefore collapse into the first one.
TXOMNotifyThread::TKey TXOMNotifyThread::KeyOf(const TXOMQueuedNotification& E) {
  return {E.Callback.Code, E.Callback.Data, E.Object, E.Class, E.Prop, E.Event};
}

bool TXOMNotifyThread::Enqueue(TXOMQueuedNotification Entry) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FTerminating) return false;
    const TKey Key = KeyOf(Entry);
    // A duplicate counts as success. For example, two changes to the same property of one object
    // before delivery leave a single entry, carrying the first entry's Sender.
    if (FKeys.count(Key)) return true;
    FKeys.insert(Key);
    FQueue.push_back(std::move(Entry));
  }
  // Notified outside FLock so that Run can take the lock as soon as it wakes.
  FChanged.notify_all();
  return true;
}

int TXOMNotifyThread::QueuedCount() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<int>(FQueue.size());
}

template <class Pred>
void TXOMNotifyThread::RemoveIf(Pred Drop) {
  std::lock_guard<std::mutex> Guard(FLock);
  for (auto It = FQueue.begin(); It != FQueue.end();) {
    if (!Drop(*It)) {
      ++It;
      continue;
    }
    // The keys are kept in a multiset, so erasing through an iterator removes exactly one copy,
    // matching the one queue entry being dropped.
    if (auto K = FKeys.find(KeyOf(*It)); K != FKeys.end()) FKeys.erase(K);
    It = FQueue.erase(It);
  }
}

void TXOMNotifyThread::RemoveCallback(const TXOMCallback& Callback) {
  RemoveIf([&](const TXOMQueuedNotification& E) { return E.Callback.SameAs(Callback); });
}

void TXOMNotifyThread::RemoveObject(const TPublishedObject* Object) {
  RemoveIf([&](const TXOMQueuedNotification& E) { return E.Object == Object; });
}

void TXOMNotifyThread::RemoveClass(const TXOMClass* Class) {
  RemoveIf([&](const TXOMQueuedNotification& E) { return E.Class == Class; });
}

// Taking and releasing FDeliveryLock blocks until a DeliverPending running on the main thread has
// returned.
void TXOMNotifyThread::WaitForDelivery() {
  if (IsMainThread()) return;
  std::lock_guard<std::recursive_mutex> Wait(FDeliveryLock);
}

int TXOMNotifyThread::DeliverPending() {
  if (!IsMainThread()) return 0;
  std::lock_guard<std::recursive_mutex> Delivering(FDeliveryLock);
  size_t Waiting;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FTerminating) return 0;
    // This snapshot bounds the loop, so entries that callbacks enqueue during delivery wait for
    // the next call.
    Waiting = FQueue.size();
  }
  int Delivered = 0;
  for (size_t I = 0; I < Waiting; ++I) {
    TXOMQueuedNotification E;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      if (FTerminating || FQueue.empty()) break;
      E = std::move(FQueue.front());
      FQueue.pop_front();
      // The key is dropped when the entry is popped, so the same notification can be queued again
      // while its callback runs. The callback itself runs without FLock, so it may Enqueue or
      // remove entries.
      if (auto K = FKeys.find(KeyOf(E)); K != FKeys.end()) FKeys.erase(K);
    }
    // Entries without a Proc also count as delivered.
    ++Delivered;
    if (!E.Callback.Proc) continue;
    try {
      E.Callback.Proc(E.Sender, E.Object, E.Event, PropNameOf(E.Prop), E.Class);
    } catch (...) {
      // The callback that failed is unregistered, with what it still has waiting.
      auto From = E.From.lock();
      auto List = std::static_pointer_cast<TXOMNotifiers::TState>(E.FromList.lock());
      if (From && List) {
        std::lock_guard<std::recursive_mutex> Guard(List->Lock);
        auto& Items = List->Items;
        if (const auto It = std::find(Items.begin(), Items.end(), From); It != Items.end()) {
          From->Removed = true;
          Items.erase(It);
        }
      }
      // Also drops every other waiting entry of that callback.
      RemoveCallback(E.Callback);
    }
  }
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Incremented on every delivery pass that gets past the terminating check, even one that
    // delivers nothing. This is what ends Run's second wait.
    ++FDeliveries;
  }
  FChanged.notify_all();
  return Delivered;
}

void TXOMNotifyThread::Run() {
  std::unique_lock<std::mutex> Lock(FLock);
  while (!FTerminating) {
    FChanged.wait(Lock, [&] { return FTerminating || !FQueue.empty(); });
    if (FTerminating) break;
    // Read while entries wait: the delivery that takes them counts past it.
    const uint64_t Seen = FDeliveries;
    const std::function<void()> Wake = FWake;
    Lock.unlock();
    // The hook is called once per batch. Run then waits for a delivery instead of calling the hook
    // again while entries are still waiting.
    if (Wake) {
      try {
        Wake();
      } catch (...) {
        // The hook only posts; a failure to post is retried with the next entries.
      }
    }
    Lock.lock();
    FChanged.wait(Lock, [&] { return FTerminating || FDeliveries != Seen; });
  }
}

// Safe to call twice, as happens when it is called explicitly and then again by the destructor:
// the second call finds the thread no longer joinable.
void TXOMNotifyThread::Terminate() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FTerminating = true;
  }
  FChanged.notify_all();
  if (FThread.joinable()) {
    // A wake hook that frees the model runs on the thread itself, which then ends on its own.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  // After the join, this waits for a DeliverPending that is in progress on the main thread. That
  // call checks FTerminating between entries, so it stops after its current callback.
  std::lock_guard<std::recursive_mutex> Delivering(FDeliveryLock);
  std::lock_guard<std::mutex> Guard(FLock);
  FQueue.clear();
  FKeys.clear();
}

}  // namespace vev
