/*
 * Simulated ports for environment variables, folders, time and thread naming. Each class guards
 * its state with its own mutex, and the clock uses an atomic instead, so tests and the code under
 * test can share them across threads. SimFolders reads its log base through the Env it was given,
 * so setting or unsetting APPDATA changes log_base() on the next call. SimClock never blocks:
 * sleeping or waiting moves virtual time forward at once. filetime_from_utc turns a calendar time
 * into the clock's FileTime units.
 */
#include "platform/sim/sim_system.h"

namespace orvex::sim {

std::optional<std::string> SimEnv::get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  // The std::less<> comparator lets find take the string_view directly, without building a
  // std::string.
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void SimEnv::set(const std::string& name, std::string value) {
  std::lock_guard lock(mutex_);
  values_[name] = std::move(value);
}

void SimEnv::unset(const std::string& name) {
  std::lock_guard lock(mutex_);
  values_.erase(name);
}

// env_ is held by reference, so the Env must outlive this object. config_base starts as
// <root>/roaming, and set_config_base can replace or clear it.
SimFolders::SimFolders(const Env& env, std::string root)
    : env_(env), root_(std::move(root)), config_base_(join_path(root_, "roaming")) {}

std::optional<std::string> SimFolders::log_base() const {
  // No lock here: the value comes from the Env on every call. An unset APPDATA yields nothing,
  // which means no log.
  return env_.get("APPDATA");
}

std::optional<std::string> SimFolders::config_base() const {
  std::lock_guard lock(mutex_);
  return config_base_;
}

std::string SimFolders::temp() const {
  return join_path(root_, "temp");
}

std::optional<std::string> SimFolders::resources() const {
  std::lock_guard lock(mutex_);
  return resources_;
}

std::optional<std::string> SimFolders::executable() const {
  std::lock_guard lock(mutex_);
  return executable_;
}

void SimFolders::set_config_base(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  config_base_ = std::move(folder);
}

void SimFolders::set_resources(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  resources_ = std::move(folder);
}

void SimFolders::set_executable(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  executable_ = std::move(path);
}

SimClock::SimClock(FileTime start) : now_(start) {}

FileTime SimClock::now() {
  return now_.load();
}

void SimClock::sleep_for(std::chrono::milliseconds duration) {
  advance(duration);
}

void SimClock::wait_for_ring(Doorbell& bell, std::uint64_t seen, std::chrono::milliseconds limit) {
  // If the bell has rung since `seen`, the count differs and time stays put. Otherwise the whole
  // limit passes, as a timed-out wait would.
  if (bell.rings() == seen) advance(limit);
}

void SimClock::set(FileTime time) {
  now_.store(time);
}

void SimClock::advance(std::chrono::milliseconds duration) {
  // One millisecond is 10,000 FileTime units, so advancing 250 ms adds 2,500,000.
  now_.fetch_add(static_cast<FileTime>(duration.count()) * 10'000);
}

FileTime filetime_from_utc(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                           unsigned second, unsigned millisecond) {
  // days_from_civil (Howard Hinnant), relative to 1970-01-01.
  const int y = year - (month <= 2 ? 1 : 0);
  // January and February count as months of the previous year, so the leap day ends the shifted
  // year. The subtraction of 399 makes the division round down for negative years: y = -1 gives
  // era -1.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(y - era * 400);
  // Days are counted from March 1: March 5 gives 4, and January 1 gives (153*10+2)/5 = 306.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Worked example, 1970-01-01: y=1969, era=4, year_of_era=369, day_of_year=306,
  // day_of_era=135080, days = 584388 + 135080 - 719468 = 0. The result is then
  // kUnixEpochAsFileTime plus the time of day.
  const long long days = static_cast<long long>(era) * 146097 + static_cast<long long>(day_of_era) - 719468;
  const long long seconds = days * 86400 + hour * 3600LL + minute * 60LL + second;
  return kUnixEpochAsFileTime + seconds * kFileTimeUnitsPerSecond +
         static_cast<FileTime>(millisecond) * 10'000;
}

void SimThreadNames::name_current_thread(std::string_view name) {
  std::lock_guard lock(mutex_);
  // Names are kept in call order and duplicates are kept. The calling thread's identity is not
  // recorded.
  names_.emplace_back(name);
}

std::vector<std::string> SimThreadNames::names() const {
  std::lock_guard lock(mutex_);
  return names_;
}

}  // namespace orvex::sim
