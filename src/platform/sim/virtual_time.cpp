#include "platform/sim/virtual_time.h"

#include <vector>

namespace orvex::sim {
namespace {

// Set on threads that take turns under a VirtualTime.
thread_local VirtualTime* t_managed_by = nullptr;

}  // namespace

VirtualTime::VirtualTime(FileTime start) : now_(start) {}

FileTime VirtualTime::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualTime::sleep_for(std::chrono::milliseconds duration) {
  const FileTime units = static_cast<FileTime>(duration.count()) * 10'000;
  std::unique_lock lock(mutex_);
  if (t_managed_by != this) {
    now_ += units;
    return;
  }
  Sleeper sleeper;
  sleep_locked(lock, sleeper, now_ + units);
}

void VirtualTime::wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) {
  const FileTime units = static_cast<FileTime>(limit.count()) * 10'000;
  std::unique_lock lock(mutex_);
  // Under this lock, so that a ring from now on finds the waiter below.
  bell.listen(this);
  if (bell.rings() != seen) return;
  if (t_managed_by != this) {
    now_ += units;
    return;
  }
  Sleeper sleeper;
  sleeper.bell = &bell;
  sleeper.seen = seen;
  sleep_locked(lock, sleeper, now_ + units);
}

void VirtualTime::sleep_locked(std::unique_lock<std::mutex>& lock, Sleeper& sleeper, FileTime wake) {
  const auto key = std::make_pair(wake, sequence_++);
  sleepers_.emplace(key, &sleeper);
  sleeper.key = key;
  --running_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return sleeper.woken; });
}

void VirtualTime::rang(Doorbell& bell) {
  std::lock_guard lock(mutex_);
  const std::uint64_t rings = bell.rings();
  std::vector<Sleeper*> rung;
  for (auto it = sleepers_.begin(); it != sleepers_.end();) {
    if (it->second->bell == &bell && it->second->seen != rings) {
      rung.push_back(it->second);
      it = sleepers_.erase(it);
    } else {
      ++it;
    }
  }
  for (Sleeper* sleeper : rung) {
    sleeper->bell = nullptr;
    const auto key = std::make_pair(now_, sequence_++);
    sleepers_.emplace(key, sleeper);
    sleeper->key = key;
  }
}

void VirtualTime::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return running_ == 0; });
}

void VirtualTime::advance_to(FileTime time) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return running_ == 0; });
    if (sleepers_.empty() || sleepers_.begin()->first.first > time) break;
    auto first = sleepers_.begin();
    if (first->first.first > now_) now_ = first->first.first;
    Sleeper* sleeper = first->second;
    sleepers_.erase(first);
    ++running_;
    sleeper->woken = true;
    changed_.notify_all();
  }
  if (time > now_) now_ = time;
}

void VirtualTime::advance_by(std::chrono::milliseconds duration) {
  FileTime target = 0;
  {
    std::lock_guard lock(mutex_);
    target = now_ + static_cast<FileTime>(duration.count()) * 10'000;
  }
  advance_to(target);
}

void VirtualTime::jump_to(FileTime time) {
  std::lock_guard lock(mutex_);
  now_ = time;
}

int VirtualTime::managed_threads() {
  std::lock_guard lock(mutex_);
  return alive_;
}

std::optional<FileTime> VirtualTime::next_wake() {
  std::lock_guard lock(mutex_);
  if (sleepers_.empty()) return std::nullopt;
  return sleepers_.begin()->first.first;
}

void VirtualTime::thread_starting() {
  std::lock_guard lock(mutex_);
  ++running_;
  ++alive_;
}

void VirtualTime::thread_start_failed() {
  std::lock_guard lock(mutex_);
  --running_;
  --alive_;
  changed_.notify_all();
}

void VirtualTime::run_managed(const std::function<void()>& task) {
  t_managed_by = this;
  task();
  t_managed_by = nullptr;
  std::lock_guard lock(mutex_);
  --running_;
  --alive_;
  changed_.notify_all();
}

void VirtualTime::wait_for_started_threads() {
  std::unique_lock lock(mutex_);
  const int mine = t_managed_by == this ? 1 : 0;
  changed_.wait(lock, [&] { return running_ <= mine; });
}

SimSpawner::SimSpawner(ThreadNames& names, VirtualTime& time, Mode mode)
    : Spawner(names, mode), time_(time) {}

bool SimSpawner::start_thread(std::function<void()> task) {
  // The starter waits until the new thread sleeps or ends, so that exactly
  // one thread runs at a time.
  time_.thread_starting();
  if (!Spawner::start_thread([this, task = std::move(task)] { time_.run_managed(task); })) {
    time_.thread_start_failed();
    return false;
  }
  time_.wait_for_started_threads();
  return true;
}

}  // namespace orvex::sim
