// "vantle --engines" and "vantle --update-engines": the engines reported and brought up to date
// from a terminal, before (and without) any window.
#pragma once
#include <string>
#include <vector>

namespace vantle {

enum class Engine_Cli_Command : int { None = 0, Report = 1, Update = 2 };

// Which engine command the program's arguments ask for.
Engine_Cli_Command engine_cli_command(const std::vector<std::string>& args);
// Runs it and returns the process's exit status: 0 when every engine is usable (--engines) or
// ready and current (--update-engines), 1 otherwise.
int engine_cli_run(Engine_Cli_Command command);

}  // namespace vantle
