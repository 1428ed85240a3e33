// The sign-in entry exists exactly when the kiosk is meant for a screen of
// this machine, and always names the executable quoted.
#include <gtest/gtest.h>

#include "core/autostart/registry_sign_in_entry.h"
#include "core/autostart/sign_in_sync.h"
#include "core/prefs/prefs_store.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

// Run key in its usual letter case; the test below seeds values under other cases and reads them
// back through these spellings.
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const std::string kExe = "C:\\Program Files\\Orvex\\orvex.exe";
constexpr auto kUser = RegistryHive::kCurrentUser;

// Builds a string-typed value with no binary part.
RegistryValue text(std::string value) {
  return RegistryValue{RegistryValue::Type::kString, std::move(value), {}, 0};
}
// Builds a binary-typed value with no string part.
RegistryValue binary(std::vector<std::uint8_t> bytes) {
  return RegistryValue{RegistryValue::Type::kBinary, {}, std::move(bytes), 0};
}
// The exact command sync writes: quoted executable path followed by the flag.
const RegistryValue kQuoted = text("\"C:\\Program Files\\Orvex\\orvex.exe\" --autostart");
// Equals approved_startup_record(), as the last test checks; kDisabledRecord below is a record the
// enabled check treats as disabled.
const RegistryValue kApprovedRecord = binary({0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
const RegistryValue kDisabledRecord = binary({0x03, 0, 0, 0, 0x10, 0x2a, 0, 0, 0, 0, 0, 0});

class SignInEntryTest : public ::testing::Test {
 protected:
  SignInEntryTest() { folders_.set_executable(kExe); }

  // Screen placement also needs a monitor name; prefs go through the store so sync reads them as
  // it would at run time.
  void placement(PlacementMode mode) {
    DisplayPrefs prefs;
    prefs.placement = mode;
    if (mode == PlacementMode::kScreen) prefs.monitor = "\\\\.\\DISPLAY2";
    ASSERT_TRUE(prefs_.save(prefs));
  }
  // Clearing the trace first means registry_changes() holds only this sync's operations.
  void sync() {
    trace_.clear();
    sync_sign_in_entry(prefs_, entry_, folders_, log_);
  }
  std::vector<std::string> registry_changes() { return trace_.entries_of("registry"); }

  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, dir_.path()};
  posix::PosixFiles files_;
  PrefsStore prefs_{folders_, files_};
  sim::SimTrace trace_;
  sim::SimRegistry registry_{trace_};
  RegistrySignInEntry entry_{registry_, folders_};
  test::RecordingLog log_;
};

struct SyncCase {
  std::string name;
  PlacementMode placement;
  std::optional<RegistryValue> run_before;
  std::optional<RegistryValue> approved_before;
  std::optional<RegistryValue> run_after;
  std::optional<RegistryValue> approved_after;
  // True when the sync must leave no registry operation in the trace at all.
  bool registry_untouched;
};

class SignInSyncTest : public SignInEntryTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SignInSyncTest, TheEntryFollowsThePlacement) {
  const auto& c = GetParam();
  // The simulated registry matches key and value names regardless of letter case, which is how
  // values seeded under other spellings are read back through kRun and kApproved.
  placement(c.placement);
  // Stored in other letter cases, as Windows may hold them.
  if (c.run_before)
    registry_.put(kUser, "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\RUN", "orvex", *c.run_before);
  if (c.approved_before)
    registry_.put(kUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\startupapproved\\run",
                  "ORVEX", *c.approved_before);
  sync();
  EXPECT_EQ(registry_.value(kUser, kRun, "Orvex"), c.run_after);
  EXPECT_EQ(registry_.value(kUser, kApproved, "Orvex"), c.approved_after);
  EXPECT_EQ(registry_changes().empty(), c.registry_untouched);
  EXPECT_TRUE(log_.lines().empty());
}

// Auto and screen always end with the quoted command and the approval record, repointing another
// executable and overriding a disabled record. Phone removes the Run value only when it is not
// marked disabled and never writes the approval value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInSyncTest,
    ::testing::Values(SyncCase{"AutoWritesTheQuotedCommandAndTheApproval", PlacementMode::kAuto, std::nullopt,
                               std::nullopt, kQuoted, kApprovedRecord, false},
                      SyncCase{"ScreenWritesItToo", PlacementMode::kScreen, std::nullopt, std::nullopt,
                               kQuoted, kApprovedRecord, false},
                      SyncCase{"AnUnquotedEntryIsQuoted", PlacementMode::kAuto, text(kExe + " --autostart"),
                               kApprovedRecord, kQuoted, kApprovedRecord, false},
                      SyncCase{"AnEntryOfAnotherExecutableIsRepointed", PlacementMode::kAuto,
                               text("\"D:\\Old\\orvex.exe\" --autostart"), kApprovedRecord, kQuoted,
                               kApprovedRecord, false},
                      SyncCase{"DisabledInTaskManagerIsOverridden", PlacementMode::kAuto, kQuoted,
                               kDisabledRecord, kQuoted, kApprovedRecord, false},
                      SyncCase{"PhoneWithNoEntryTouchesNothing", PlacementMode::kPhone, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, true},
                      SyncCase{"PhoneWithOnlyAnApprovalTouchesNothing", PlacementMode::kPhone, std::nullopt,
                               kApprovedRecord, std::nullopt, kApprovedRecord, true},
                      SyncCase{"PhoneRemovesTheRunValueAndKeepsTheApproval", PlacementMode::kPhone, kQuoted,
                               kApprovedRecord, std::nullopt, kApprovedRecord, false},
                      SyncCase{"PhoneRemovesAnUnapprovedEntry", PlacementMode::kPhone, kQuoted, std::nullopt,
                               std::nullopt, std::nullopt, false},
                      SyncCase{"PhoneLeavesAnEntryDisabledInTaskManager", PlacementMode::kPhone, kQuoted,
                               kDisabledRecord, kQuoted, kDisabledRecord, true}),
    [](const ::testing::TestParamInfo<SyncCase>& param_info) { return param_info.param.name; });

TEST_F(SignInEntryTest, TheRunValueIsNeverWrittenUnquoted) {
  placement(PlacementMode::kAuto);
  sync();
  // Every string write to the Run value must carry the quoted path, including the first write made
  // while enabling.
  for (const auto& change : registry_changes()) {
    if (change.find("\\Run Orvex = REG_SZ") != std::string::npos) {
      EXPECT_NE(change.find("= REG_SZ \"C:\\Program Files\\Orvex\\orvex.exe\" --autostart"),
                std::string::npos)
          << change;
    }
  }
  EXPECT_EQ(registry_changes().size(), 3u);  // enable (two values), then the command again
}

TEST_F(SignInEntryTest, AFailedQuotedWriteIsLoggedOnceAndTheEnabledEntryStays) {
  placement(PlacementMode::kAuto);
  // The failure is set so that the enable's write to the Run value succeeds and the later quoting
  // write fails with code 5; that code appears in the single log line.
  registry_.fail_writes(kUser, kRun, "Orvex", 5, 1);
  sync();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"autostart could not quote the login entry (error 5)"});
  // The values from the successful enable stay in place after the failed rewrite.
  EXPECT_EQ(registry_.value(kUser, kRun, "Orvex"), kQuoted);
  EXPECT_EQ(registry_.value(kUser, kApproved, "Orvex"), kApprovedRecord);
}

TEST_F(SignInEntryTest, AFailedEnableIsSilentAndWritesNothingMore) {
  placement(PlacementMode::kAuto);
  // Here the first write to the Run value fails: only that one attempt is traced, no approval
  // record follows, and nothing is logged.
  registry_.fail_writes(kUser, kRun, "Orvex", 5);
  sync();
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(registry_changes().size(), 1u);
  EXPECT_FALSE(registry_.value(kUser, kApproved, "Orvex"));
}

TEST_F(SignInEntryTest, AnUnknownExecutableWritesNothing) {
  placement(PlacementMode::kAuto);
  // With no known executable there is nothing to name, so the sync neither writes nor logs.
  folders_.set_executable(std::nullopt);
  sync();
  EXPECT_TRUE(registry_changes().empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SignInEntryTest, AFailedRemovalInPhonePlacementIsIgnored) {
  placement(PlacementMode::kPhone);
  registry_.put(kUser, kRun, "Orvex", kQuoted);
  // A value that vanished between the question and the removal.
  class VanishingRegistry final : public Registry {
   public:
    explicit VanishingRegistry(sim::SimRegistry& inner) : inner_(inner) {}
    std::optional<RegistryValue> read(RegistryHive h, const std::string& k, const std::string& n) override {
      return inner_.read(h, k, n);
    }
    long write(RegistryHive h, const std::string& k, const std::string& n, const RegistryValue& v) override {
      return inner_.write(h, k, n, v);
    }
    // Removal always reports the value as not found, as if it vanished after it was read; reads
    // and writes pass through to the simulated registry.
    long remove(RegistryHive, const std::string&, const std::string&) override {
      return sim::kRegistryFileNotFound;
    }

   private:
    sim::SimRegistry& inner_;
  } vanishing(registry_);
  RegistrySignInEntry entry(vanishing, folders_);
  sync_sign_in_entry(prefs_, entry, folders_, log_);
  // A not-found answer to the removal counts as done, so nothing is logged.
  EXPECT_TRUE(log_.lines().empty());
}

struct EnabledCase {
  std::string name;
  std::optional<RegistryValue> run;
  std::optional<RegistryValue> approval;
  bool enabled;
};

class SignInEnabledTest : public SignInEntryTest, public ::testing::WithParamInterface<EnabledCase> {};

// Enabled needs the Run value; an approval record only disables it when it is of the disabled
// kind, and an absent or empty record leaves it enabled.
TEST_P(SignInEnabledTest, EnabledMeansTheRunValueExistsAndIsNotMarkedDisabled) {
  const auto& c = GetParam();
  if (c.run) registry_.put(kUser, kRun, "Orvex", *c.run);
  if (c.approval) registry_.put(kUser, kApproved, "Orvex", *c.approval);
  EXPECT_EQ(entry_.is_enabled(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInEnabledTest,
    ::testing::Values(EnabledCase{"NoRunValue", std::nullopt, kApprovedRecord, false},
                      EnabledCase{"RunValueWithoutApproval", kQuoted, std::nullopt, true},
                      EnabledCase{"Approved", kQuoted, kApprovedRecord, true},
                      EnabledCase{"ApprovedOtherFlag", kQuoted,
                                  binary({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
                      EnabledCase{"DisabledInTaskManager", kQuoted, kDisabledRecord, false},
                      EnabledCase{"EmptyRecord", kQuoted, binary({}), true}),
    [](const ::testing::TestParamInfo<EnabledCase>& param_info) { return param_info.param.name; });

TEST(QuotedAutostartCommandTest, QuotesThePathAndAddsTheFlag) {
  // The path is wrapped in double quotes so spaces in it stay part of one argument, then the flag
  // follows after a space.
  EXPECT_EQ(quoted_autostart_command("C:\\Program Files\\Orvex\\orvex.exe"),
            "\"C:\\Program Files\\Orvex\\orvex.exe\" --autostart");
  // The approval record is always these twelve bytes, matching kApprovedRecord above.
  EXPECT_EQ(approved_startup_record(), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace orvex
