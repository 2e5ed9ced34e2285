// A stand-in for the status monitor's launcher with an instance interface of its own, for the
// tests of the pane's Save: started, it appends "started" to "<path>.log", notes its process id
// in "<path>.pid" and sleeps under its own name (as the real monitor runs); with --quit it
// appends "--quit", ends the instance it noted and exits 0, or exits 1 when none runs.  A
// second copy of the same name in another folder is a decoy: nothing may end it by name.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "tests/support/TestSupport.h"

namespace norvi::test
{

inline constexpr const char* kFakeLauncherScript = R"SH(#!/bin/bash
if [ "$1" = --quit ]; then
    echo --quit >> "$0.log"
    [ -s "$0.pid" ] || exit 1
    kill "$(cat "$0.pid")" && rm -f "$0.pid"
    exit 0
fi
echo started >> "$0.log"
echo $$ > "$0.pid"
exec -a "$0" sleep 30
)SH";

//
// 'writeFakeLauncher()' - Write the stand-in at path, executable.  Returns path.
//
inline std::string
writeFakeLauncher(const std::string& path)
{
    writeFile(path, kFakeLauncherScript);
    ::chmod(path.c_str(), 0755);
    return path;
}

//
// 'processRunning()' - Whether the process runs; one that ended but is not
// reaped yet (a zombie) counts as gone.
//
inline bool
processRunning(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char buf[512] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string s(buf, n);
    std::size_t paren = s.rfind(')');
    return paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] != 'Z';
}

} // namespace norvi::test
