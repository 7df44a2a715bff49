#pragma once
// The runner's start-up and message loop, and its command-line and console helpers.
#include "runner/Engine.h"
#include "runner/Os.h"

#include <string>
#include <vector>

namespace runner {

// The project the runner hands to the engine: three paths relative to the program, the arguments in UTF-8.
Project makeProject(std::vector<std::string> arguments);

// Creates a console and points the standard streams at it.
void attachDiagnosticConsole(Os& os, EngineApi& engine);
// The process's arguments after the program path, as UTF-8; an empty list when the split fails.
std::vector<std::string> commandLineArguments(Os& os);
// UTF-16 to UTF-8; an empty text for empty input or for text that is not valid UTF-16.
std::string utf8FromUtf16(const std::u16string& text);

// Runs the program: 1 when the main window could not be created, 0 when the message loop has ended.
int run(Os& os, EngineApi& engine);

constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

} // namespace runner
