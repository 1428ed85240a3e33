/*
 * Runs real command-line tools (minisign, openssl, zip, node) as child processes to build fixtures
 * for the updater tests. Most helpers go through run_tool: they build an argv, spawn it with the
 * standard streams on /dev/null, and turn a nonzero exit into a runtime_error through require.
 * LoopbackHttpsServer instead keeps its node child running. It reads the port from the child's
 * first stdout line and stops the child with SIGTERM in the destructor. RecordingOpener stands in
 * for the Opener port and stores every call under one mutex, so test threads can read its lists
 * while the updater runs.
 */
#include "tests/unit/update/update_test_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/update/base64.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace orvex::test {
namespace {

// The returned pointers borrow each string's buffer, so argv must outlive the vector. The trailing
// nullptr is the terminator posix_spawn expects, and the const_cast is needed because the spawn
// API takes non-const char*.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

}  // namespace

int run_tool(const std::vector<std::string>& argv, const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes folder before exec, so relative argument paths resolve against folder; an
  // empty folder keeps the parent's working directory.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // All three standard streams are opened on /dev/null, so tool output never mixes into test
  // output and a tool reading stdin sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto args = c_argv(argv);
  // posix_spawn does not search PATH, so argv[0] must already be a usable path to the executable.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // Retries only when a signal interrupts the wait; any other waitpid failure yields -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal also yields -1, so callers comparing against 0 treat it like a
  // failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MinisignKey::public_key_text() const {
  return update::base64_encode(read_file(public_key_file));
}

// Example: folder /t and name release give /t/release.pub and /t/release.key. -W makes the secret
// key passwordless so signing needs no prompt, and -f overwrites an existing pair.
MinisignKey make_minisign_key(const std::string& folder, const std::string& name) {
  MinisignKey key{folder + "/" + name + ".pub", folder + "/" + name + ".key"};
  require(run_tool({ORVEX_TEST_MINISIGN, "-G", "-W", "-f", "-p", key.public_key_file, "-s",
                    key.secret_key_file}) == 0,
          "minisign -G failed");
  return key;
}

std::string minisign_signature(const MinisignKey& key, const std::string& file, bool legacy,
                               const std::string& trusted_comment) {
  const std::string signature_file = file + ".minisig";
  std::vector<std::string> argv = {
      ORVEX_TEST_MINISIGN, "-S", "-s",           key.secret_key_file, "-m", file, "-x",
      signature_file,      "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  require(run_tool(argv) == 0, "minisign -S failed");
  return update::base64_encode(read_file(signature_file));
}

TestCertificates make_certificates(const std::string& folder, const std::string& subject_alt_name) {
  std::filesystem::create_directories(folder);
  // The three openssl runs must stay in this order: the last one reads ca_file and ca_key from the
  // first and the request from the second.
  TestCertificates certificates{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
  const std::string ca_key = folder + "/ca.key";
  const std::string request = folder + "/server.csr";
  const std::string extensions = folder + "/server.ext";
  write_file(extensions, "subjectAltName=" + subject_alt_name +
                             "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  // Makes a self-signed P-256 authority valid for two days; -nodes leaves the key unencrypted so
  // the signing step can read it without a passphrase.
  require(run_tool({ORVEX_TEST_OPENSSL,
                    "req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:P-256",
                    "-nodes",
                    "-keyout",
                    ca_key,
                    "-out",
                    certificates.ca_file,
                    "-days",
                    "2",
                    "-subj",
                    "/CN=Orvex Test Authority",
                    "-addext",
                    "basicConstraints=critical,CA:TRUE",
                    "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"}) == 0,
          "openssl could not make the test authority");
  require(
      run_tool({ORVEX_TEST_OPENSSL, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", certificates.server_key, "-out", request, "-subj", "/CN=orvex test server"}) == 0,
      "openssl could not make the server key");
  // -CAcreateserial writes a serial file beside ca.pem the first time the authority signs.
  require(run_tool({ORVEX_TEST_OPENSSL, "x509", "-req", "-in", request, "-CA", certificates.ca_file, "-CAkey",
                    ca_key, "-CAcreateserial", "-out", certificates.server_cert, "-days", "2", "-extfile",
                    extensions}) == 0,
          "openssl could not sign the server certificate");
  return certificates;
}

std::string make_zip(const std::string& folder,
                     const std::vector<std::pair<std::string, std::string>>& entries, bool deflate) {
  const std::string source = folder + "/zip-source";
  // Wiping the source folder keeps files from an earlier call out of this archive.
  std::filesystem::remove_all(source);
  // -0 stores entries uncompressed while -9 deflates at the highest level; -X leaves out extra
  // file attributes and -q silences zip.
  std::vector<std::string> argv = {ORVEX_TEST_ZIP, "-q", "-X", deflate ? "-9" : "-0",
                                   folder + "/archive.zip"};
  for (const auto& [name, content] : entries) {
    write_file(source + "/" + name, content);
    argv.push_back(name);
  }
  // The old archive is removed because zip would otherwise add entries to an existing one.
  std::filesystem::remove(folder + "/archive.zip");
  // zip stores the names relative to its working folder.
  require(run_tool(argv, source) == 0, "zip failed");
  return read_file(folder + "/archive.zip");
}

// Patches raw archive bytes, so equal lengths keep every offset and size field valid. Each match
// is replaced in place; requiring at least two hits checks that both the local header and the
// central directory entry changed. A match inside stored file content would be replaced as well.
std::string rename_zip_entry(std::string archive, const std::string& from, const std::string& to) {
  require(from.size() == to.size(), "names must have the same length");
  std::size_t replaced = 0;
  for (std::size_t at = archive.find(from); at != std::string::npos;
       at = archive.find(from, at + to.size())) {
    archive.replace(at, from.size(), to);
    ++replaced;
  }
  require(replaced >= 2, "the name was not found in the local and central headers");
  return archive;
}

LoopbackHttpsServer::LoopbackHttpsServer(const std::string& root, const TestCertificates& certificates)
    : root_(root) {
  std::filesystem::create_directories(root + "/files");
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the parent's ends out of the child, while the dup2 actions give the child
  // fresh descriptors 0 and 1 that survive exec.
  require(pipe2(to_child, O_CLOEXEC) == 0 && pipe2(from_child, O_CLOEXEC) == 0, "pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  const std::vector<std::string> argv = {ORVEX_TEST_NODE, ORVEX_SOURCE_DIR "/tests/update-server/server.cjs",
                                         root, certificates.server_cert, certificates.server_key};
  auto args = c_argv(argv);
  const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the child's ends in the parent lets the read below see end of file if the server
  // exits. It also lets the server see end of file on stdin once stdin_fd_ is closed.
  close(to_child[0]);
  close(from_child[1]);
  stdin_fd_ = to_child[1];
  if (spawned != 0) {
    close(from_child[0]);
    throw std::runtime_error("node could not start");
  }
  std::string line;
  char c = 0;
  while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
  close(from_child[0]);
  // For example, "port 41234" passes this check and sets port_ to 41234.
  require(line.rfind("port ", 0) == 0, "the test server did not start: " + line);
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

// Closing stdin and sending SIGTERM both ask the server to stop; waitpid then reaps it so no
// zombie outlives the object.
LoopbackHttpsServer::~LoopbackHttpsServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string LoopbackHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Splits requests.log at newlines without an empty last entry: "a\nb\n" gives two lines, "a\nb"
// also gives two, and an empty file gives none.
std::vector<std::string> LoopbackHttpsServer::request_log() const {
  std::vector<std::string> lines;
  const std::string text = read_file(root_ + "/requests.log");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Every target is accepted and reported as opened; reveal records into this same list.
bool RecordingOpener::open(const std::string& target) {
  std::lock_guard lock(mutex_);
  opened_.push_back(target);
  return true;
}

bool RecordingOpener::reveal(const std::string& file) {
  return open(file);
}

bool RecordingOpener::launch(const std::string& program, const std::vector<std::string>& arguments) {
  // on_launch runs before the lock is taken and before the launch is recorded, so the callback can
  // call back into this opener without deadlocking.
  if (on_launch) on_launch(Launch{program, arguments});
  std::lock_guard lock(mutex_);
  launches_.push_back({program, arguments});
  return launch_result;
}

std::vector<RecordingOpener::Launch> RecordingOpener::launches() const {
  std::lock_guard lock(mutex_);
  return launches_;
}

std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void RecordingOpener::clear() {
  std::lock_guard lock(mutex_);
  launches_.clear();
  opened_.clear();
}

std::vector<std::string> files_below(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // An iteration error ends the loop instead of throwing, so a missing folder gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  // Sorting makes the result independent of directory iteration order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvex::test
