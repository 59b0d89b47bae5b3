// Opening the presenters the command line asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "present/common/presenter_fanout.h"
#include "present/common/presenter_options.h"
#include "present/common/report_printer.h"

// Each returns nullptr and sets *error to a message for the user when it
// cannot open (no display, no terminal, ffmpeg missing, path unwritable).
std::unique_ptr<MachineObserver> OpenWindowPresenter(const PresenterOptions& options, std::string* error);
std::unique_ptr<MachineObserver> OpenTerminalPresenter(const PresenterOptions& options, std::string* error);
std::unique_ptr<MachineObserver> OpenVideoRecorder(const PresenterOptions& options, std::string* error);
std::unique_ptr<MachineObserver> OpenTraceWriter(const std::string& path, std::string* error);
// endFrame: the refresh the export is to end at, -1 when that is known only once it does.
std::unique_ptr<MachineObserver> OpenFrameWriter(const std::string& directory, int64_t endFrame, std::string* error);

// A progress line on stderr for an unseen export; nullptr unless stderr is a terminal.
std::unique_ptr<MachineObserver> OpenExportProgress(const std::string& label, int64_t expectedFrames);

// Whether a terminal could be opened, for --display=auto (a window: window_probe.h).
bool TerminalAvailable();
