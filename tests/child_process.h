// Starting the built program (or a tool) in the background for the
// presenter tests: its own environment, files for its output, a deadline,
// and a signal when the test wants it to stop.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
 public:
  struct Options {
    std::filesystem::path folder = ".";
    std::vector<std::string> environment;  // NAME=value, added to or replacing ours
    std::filesystem::path output = "/dev/null";
    std::filesystem::path errors = "/dev/null";
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t coreSizeLimit = RLIM_INFINITY;  // as inherited; 0 for no core file
  };

  ChildProcess(const std::vector<std::string>& arguments, const Options& options) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    // In the child: only async-signal-safe work would be strictly right, but
    // the test binary is single-threaded at this point.
    if (::chdir(options.folder.c_str()) != 0) ::_exit(126);
    for (const std::string& e : options.environment) ::putenv(::strdup(e.c_str()));
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.coreSizeLimit != RLIM_INFINITY) {
      const rlimit limit{options.coreSizeLimit, options.coreSizeLimit};
      ::setrlimit(RLIMIT_CORE, &limit);
    }
    ::setpgid(0, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Running() {
    Poll();
    return !status_;
  }

  // The raw wait status, or nullopt if it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Poll() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return status_;
  }

  void Signal(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
  }

  pid_t Pid() const { return pid_; }

 private:
  bool Poll() {
    if (status_) return true;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a tool to its end and returns what it printed on stdout.
inline std::string ToolOutput(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {}) {
  // A name of its own: a process id is unique only within one pid namespace,
  // and /tmp may be shared beyond it.
  std::string name = (std::filesystem::temp_directory_path() / "tarnwick-tool-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "";
  ::close(fd);
  const std::filesystem::path out = name;
  ChildProcess::Options options;
  options.output = out;
  options.environment = environment;
  ChildProcess tool(arguments, options);
  tool.Wait(std::chrono::seconds(60));
  std::string text;
  if (FILE* f = std::fopen(out.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  std::filesystem::remove(out);
  return text;
}

// Whether a program can be found on the PATH.
inline bool ToolInstalled(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}
