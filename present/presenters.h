// Opening the presenters the command line asks for.
#pragma once

#include <memory>
#include <string>

#include "present/presenter.h"
#include "show/command_line.h"

// Each returns nullptr and sets *error to a message for the user when it
// cannot open (no display, no terminal, ffmpeg missing, path unwritable).
std::unique_ptr<Presenter> OpenWindowPresenter(const CommandLine& options, std::string* error);
std::unique_ptr<Presenter> OpenTerminalPresenter(const CommandLine& options, std::string* error);
std::unique_ptr<Presenter> OpenVideoRecorder(const CommandLine& options, std::string* error);
std::unique_ptr<Presenter> OpenTraceWriter(const std::string& path, std::string* error);
std::unique_ptr<Presenter> OpenFrameWriter(const std::string& directory, std::string* error);

// A progress line on stderr for an unseen export; nullptr unless stderr is a terminal.
std::unique_ptr<Presenter> OpenExportProgress(const std::string& label);

// Whether a window or a terminal could be opened, for --display=auto.
bool WindowAvailable();
bool TerminalAvailable();
