// The print server in use (cupsServer()) named by CUPS_SERVER for one scope, as a user sets it.
#pragma once

#include <cups/cups.h>

#include "tests/support/ScopedEnv.h"

namespace norvi::test
{

// CUPS keeps the server it read per thread: it is told to read it again on
// the way in and, after the environment is restored, on the way out.
class ScopedCupsServer
{
  public:
    explicit ScopedCupsServer(const char* server) : env_("CUPS_SERVER", server)
    {
        cupsSetServer(nullptr);
    }
    ScopedCupsServer(const ScopedCupsServer&) = delete;
    ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;
    ~ScopedCupsServer() { cupsSetServer(nullptr); }

  private:
    ScopedEnv env_;
};

} // namespace norvi::test
