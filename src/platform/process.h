// The running process: its command-line arguments, its environment and the
// path of its executable; whether another process exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torv {

class tEnv;  // platform/env.h

// Keeps the pointers (not copies): Argv must stay alive while arguments are read.
// Argv[0] is the program; arguments are numbered from 1.
void SetProcessArguments(int Argc, const char* const* Argv);
int ArgumentCount();                 // not counting the program itself
std::string_view Argument(int I);    // 1-based; empty when out of range
// The value of environment variable Name; none when it is not set.
std::optional<std::string> EnvironmentVariable(const char* Name);
// Absolute host path of the running executable (/proc/self/exe), or the program
// argument when that cannot be read.
std::string ExecutablePath(tEnv& Env);
// Why ExecutablePath gave the program argument: "/proc/self/exe cannot be read
// (is /proc mounted?)"; empty when /proc/self/exe was read.
std::string ExecutablePathTrouble(tEnv& Env);
// Whether a process with this id exists (as far as this process may know; one
// it may not signal still counts as existing).
bool ProcessExists(tEnv& Env, int Pid);
int ProcessId(tEnv& Env);  // this process's id
bool RunsAsRoot(tEnv& Env);  // the effective user is root

}  // namespace torv
