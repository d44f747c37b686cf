#pragma once
#include <CLI/CLI.hpp>

namespace orvane {
// Builds the whole command tree: root, global options, every command group in
// registration order, and the traffic shortcut.
CLI::App& buildProgram();
// Builds the tree and runs the command line; returns the exit code.
int runProgram(int argc, char** argv);
}  // namespace orvane
