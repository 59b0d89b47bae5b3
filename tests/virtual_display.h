// An X server of a test's own: Xvfb on a free display, which it picks
// itself and names on its output.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "run_program.h"

// `screen` is WIDTHxHEIGHTxDEPTH. With `noReset` the server does not reset
// when its last client leaves: the program's display probe is often the
// first, and a window's connection would then come in the middle of the
// reset and be refused. *display is ":N", or empty when the server did not
// start within 10 s. The display's number goes through a file in `folder`.
inline std::unique_ptr<ChildProcess> StartXvfb(const std::filesystem::path& folder, const std::string& screen,
                                               bool noReset, std::string* display) {
  ChildProcess::Options options;
  options.output = folder / "display";
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"};
  if (noReset) arguments.push_back("-noreset");
  auto server = std::make_unique<ChildProcess>(arguments, options);
  display->clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (display->empty() && std::chrono::steady_clock::now() < deadline) {
    const std::string number = ReadWholeFile(folder / "display");
    if (!number.empty() && number.back() == '\n') *display = ":" + number.substr(0, number.size() - 1);
    if (display->empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return server;
}
