// A copy others could replace is never named by the sign-in entry: the rule
// over the facts, the sync that obeys it, and the facts of real folders.
#include "core/autostart/replaceable_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/autostart/registry_sign_in_entry.h"
#include "core/autostart/sign_in_sync.h"
#include "core/prefs/prefs_store.h"
#include "platform/posix/posix_copy_location.h"
#include "platform/posix/posix_files.h"
#include "platform/sim/sim_copy_location.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_system.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace orvex {
namespace {

// A step the rule accepts: owner trusted and not writable by others, as the Installed case below
// shows.
PathFacts trusted(std::string path) {
  return PathFacts{std::move(path), true, false};
}

// fixed defaults to true; passing false is what makes the rule answer with the removable or
// network drive refusal.
CopyFacts facts(std::vector<PathFacts> chain, bool fixed = true) {
  return CopyFacts{std::move(chain), fixed};
}

TEST(SignInCopy, OnlyACopyNobodyElseCanReplaceMayBeNamed) {
  struct Case {
    std::string name;
    std::string executable;
    std::optional<CopyFacts> facts;
    std::optional<std::string> refusal;
  };
  // The chain runs from the root down to the file itself, one entry per step.
  const std::vector<PathFacts> installed = {trusted("/"), trusted("/usr"), trusted("/usr/bin"),
                                            trusted("/usr/bin/orvex")};
  // Each variant spoils exactly one step of the clean chain, so a refusal can be traced to that
  // step.
  auto writable_folder = installed;
  writable_folder[2].others_may_write = true;
  auto foreign_owner = installed;
  foreign_owner[3].owner_trusted = false;
  // Path checks win over clean facts: Tmp, Media and the others carry the clean chain yet are
  // refused from the path text alone. Only whole folder names count, so /mntx passes where /mnt
  // fails. A missing answer and an empty chain both give the same cannot-examine refusal. A
  // writable folder is named in the message, not the file below it.
  const std::vector<Case> cases = {
      {"Installed", "/usr/bin/orvex", facts(installed), std::nullopt},
      {"WindowsProfile", "C:\\Users\\a\\AppData\\Local\\Programs\\Orvex\\orvex.exe",
       facts({trusted("C:\\Users\\a\\AppData\\Local\\Programs\\Orvex")}), std::nullopt},
      {"Tmp", "/tmp/orvex", facts(installed), "/tmp/orvex lies on a temporary or removable volume"},
      {"VarTmp", "/var/tmp/x/orvex", facts(installed),
       "/var/tmp/x/orvex lies on a temporary or removable volume"},
      {"Media", "/media/usb/orvex", facts(installed),
       "/media/usb/orvex lies on a temporary or removable volume"},
      {"RunMedia", "/run/media/a/USB/orvex", facts(installed),
       "/run/media/a/USB/orvex lies on a temporary or removable volume"},
      {"Mnt", "/mnt/orvex", facts(installed), "/mnt/orvex lies on a temporary or removable volume"},
      {"DevShm", "/dev/shm/orvex", facts(installed),
       "/dev/shm/orvex lies on a temporary or removable volume"},
      {"MntLookalike", "/mntx/orvex", facts(installed), std::nullopt},
      {"RemovableDrive", "E:\\orvex.exe", facts({trusted("E:\\")}, false),
       "E:\\orvex.exe lies on a removable or network drive"},
      {"WritableFolder", "/usr/bin/orvex", facts(writable_folder), "other users may change /usr/bin"},
      {"ForeignOwner", "/usr/bin/orvex", facts(foreign_owner), "/usr/bin/orvex belongs to another user"},
      {"NoAnswer", "/usr/bin/orvex", std::nullopt, "the place of /usr/bin/orvex could not be examined"},
      {"EmptyAnswer", "/usr/bin/orvex", facts({}), "the place of /usr/bin/orvex could not be examined"},
  };
  for (const auto& c : cases) {
    // The case name is printed on failure so the failing row can be identified.
    EXPECT_EQ(sign_in_copy_refusal(c.executable, c.facts), c.refusal) << c.name;
  }
}

// The executable sits on a removable mount and the saved placement is auto, so without the refusal
// a sync would enable the entry.
class SignInCopySyncTest : public ::testing::Test {
 protected:
  SignInCopySyncTest() {
    folders_.set_executable("/media/usb/orvex");
    DisplayPrefs prefs;
    prefs.placement = PlacementMode::kAuto;
    EXPECT_TRUE(prefs_.save(prefs));
  }
  test::TempDir dir_;
  sim::SimEnv env_;
  sim::SimFolders folders_{env_, dir_.path()};
  posix::PosixFiles files_;
  PrefsStore prefs_{folders_, files_};
  sim::SimTrace trace_;
  sim::SimRegistry registry_{trace_};
  RegistrySignInEntry entry_{registry_, folders_};
  test::RecordingLog log_;
  sim::SimCopyLocation location_;
};

// The attack: a copy run once from a USB stick must not register itself, or
// whoever brings a stick with that path later runs code as the user.
TEST_F(SignInCopySyncTest, ACopyOnARemovableMountLeavesTheEntryAsItIs) {
  // Every step is trusted, so any refusal here comes from the mount path alone.
  location_.set_facts(
      facts({trusted("/"), trusted("/media"), trusted("/media/usb"), trusted("/media/usb/orvex")}));
  // A value naming a different executable, to show the sync neither removes nor repoints it.
  registry_.put(
      RegistryHive::kCurrentUser, std::string(kRunKey), std::string(kSignInValueName),
      RegistryValue{RegistryValue::Type::kString, "\"C:\\installed\\orvex.exe\" --autostart", {}, 0});
  // Clearing first leaves only the sync's own registry operations in the trace.
  trace_.clear();
  sync_sign_in_entry(prefs_, entry_, folders_, log_, &location_);
  // No registry operation at all: the entry is neither rewritten nor deleted, and the reason is
  // logged once.
  EXPECT_EQ(trace_.entries_of("registry"), std::vector<std::string>{});
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"autostart the login entry is left as it is: /media/usb/orvex "
                                     "lies on a temporary or removable volume"});
}

// Phone placement with the same removable executable: the value naming another executable still
// sees no registry operation.
TEST_F(SignInCopySyncTest, APhonePlacementLeavesAnotherCopysEntryToo) {
  DisplayPrefs prefs;
  prefs.placement = PlacementMode::kPhone;
  ASSERT_TRUE(prefs_.save(prefs));
  registry_.put(
      RegistryHive::kCurrentUser, std::string(kRunKey), std::string(kSignInValueName),
      RegistryValue{RegistryValue::Type::kString, "\"C:\\installed\\orvex.exe\" --autostart", {}, 0});
  trace_.clear();
  sync_sign_in_entry(prefs_, entry_, folders_, log_, &location_);
  EXPECT_EQ(trace_.entries_of("registry"), std::vector<std::string>{});
}

TEST_F(SignInCopySyncTest, AnInstalledCopyIsWrittenAsBefore) {
  folders_.set_executable("/usr/bin/orvex");
  location_.set_facts(facts({trusted("/"), trusted("/usr"), trusted("/usr/bin"), trusted("/usr/bin/orvex")}));
  sync_sign_in_entry(prefs_, entry_, folders_, log_, &location_);
  // The location is asked exactly once, with the executable path, before the entry is enabled;
  // nothing is logged.
  EXPECT_EQ(location_.asked(), std::vector<std::string>{"/usr/bin/orvex"});
  EXPECT_EQ(entry_.is_enabled(), true);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});
}

// The facts of real folders, as this user (root in CI) sees them.
class PosixCopyFacts : public ::testing::Test {
 protected:
  std::string make(const std::string& relative, mode_t mode) {
    const std::string path = dir_.path() + "/" + relative;
    std::filesystem::create_directories(path);
    // chmod after creation sets the exact mode regardless of the process umask.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }
  // Finds the chain entry with exactly this path, or nothing if the chain skipped it.
  std::optional<PathFacts> step(const CopyFacts& all, const std::string& path) {
    for (const auto& one : all.chain)
      if (one.path == path) return one;
    return std::nullopt;
  }
  test::TempDir dir_;
};

TEST_F(PosixCopyFacts, EveryFolderOnTheWayIsExaminedWithItsOwnerAndWriteBits) {
  const std::string safe = make("safe", 0755);
  const std::string group = make("safe/group", 0775);
  const std::string world = make("safe/world", 0777);
  const std::string sticky = make("safe/sticky", 01777);
  const std::string theirs = make("safe/theirs", 0755);
  // Changing ownership to another user needs root, hence the failure message.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0) << "needs root";
  for (const std::string& folder : {safe, group, world, sticky, theirs}) {
    // Each file gets mode 0755, so the folder above it is the only thing that differs between
    // cases.
    std::ofstream(folder + "/orvex") << "x";
    ::chmod((folder + "/orvex").c_str(), 0755);
  }
  // The effective user id is the owner treated as trusted; anything owned by another id is
  // reported untrusted.
  posix::PosixCopyLocation location(::geteuid());
  struct Case {
    std::string folder;
    bool owner_trusted;
    bool others_may_write;
  };
  // Group write counts as others_may_write, and so does world write with the sticky bit set; the
  // folder owned by another user is untrusted but, at 0755, not writable by others.
  for (const Case& c : {Case{safe, true, false}, Case{group, true, true}, Case{world, true, true},
                        Case{sticky, true, true}, Case{theirs, false, false}}) {
    const auto found = location.facts_of(c.folder + "/orvex");
    ASSERT_TRUE(found.has_value()) << c.folder;
    EXPECT_EQ(found->chain.front().path, "/");
    EXPECT_EQ(found->chain.back().path, c.folder + "/orvex");
    const auto folder = step(*found, c.folder);
    ASSERT_TRUE(folder.has_value()) << c.folder;
    EXPECT_EQ(folder->owner_trusted, c.owner_trusted) << c.folder;
    EXPECT_EQ(folder->others_may_write, c.others_may_write) << c.folder;
    // Everything from the root down is on the list, so the rule refuses
    // every one of these at least for the shared temporary folder above.
    EXPECT_TRUE(sign_in_copy_refusal(c.folder + "/orvex", found).has_value());
  }
  // A file of another user in a safe folder is theirs.
  ASSERT_EQ(::chown((safe + "/orvex").c_str(), 65534, 65534), 0);
  const auto file = location.facts_of(safe + "/orvex");
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->chain.back().owner_trusted);
  // A missing file and a relative path both yield no facts, which the rule turns into the
  // cannot-examine refusal.
  EXPECT_FALSE(location.facts_of(safe + "/missing").has_value());
  EXPECT_FALSE(location.facts_of("relative/orvex").has_value());
}

}  // namespace
}  // namespace orvex
