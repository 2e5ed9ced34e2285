// A helper process for the printer tests (fake printer, SNMP agent): started, read from, stopped by
// its PID.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/FileUtil.h"

namespace norvi::test
{

//
// 'ChildProcess' - Runs a program with its standard output on a pipe; the
// destructor stops it (SIGTERM, then SIGKILL after two seconds) and reaps it.
//
class ChildProcess
{
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Start argv[0] (an absolute path) with argv; extraEnv adds NAME=VALUE entries.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

    // One line of the program's output without its newline; empty after the time-out or at end.
    std::string readLine(std::chrono::milliseconds timeout);

    void stop();
    pid_t
    pid() const
    {
        return child_.pid();
    }

  private:
    norvi::ChildProcess child_; // the running program
    FileDescriptor out_;        // read end of its standard output
    std::string pending_;       // output read but not yet returned
};

//
// 'elapsedSince()' - Seconds since start, for the loose time bounds.
//
double elapsedSince(std::chrono::steady_clock::time_point start);

} // namespace norvi::test
