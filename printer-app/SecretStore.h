// The secrets of the jobs that wait to be sent (job passwords, colour PINs), kept apart from
// PAPPL's job attributes, spool and state: jobs carry only an identifier of their secrets.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Status.h"
#include "printer-app/RequestGuard.h"

namespace norvi::printerapp
{

// Most jobs' secrets kept at once; a request beyond it is refused as the server being busy.
inline constexpr std::size_t kMaxKeptSecrets = 10000;

//
// 'SecretStore' - Secrets by identifier, safe to use from any thread.  With a file, the store
// is written there (mode 0600, replaced whole) on every change, so that jobs waiting across a
// restart keep their passwords; a job's secrets leave memory and file once it was sent or has
// ended.
//
class SecretStore
{
  public:
    explicit SecretStore(std::string path = {});

    //
    // 'load()' - Read the file the store was given (none there: an empty store).
    //
    // Returns kStatusOk, or kStatusIoError / kStatusBadInput (the store is then empty).
    //
    [[nodiscard]] Status load();

    //
    // 'put()' - Keep secrets under a new random identifier.  Returns it, or an empty text when
    // the store is full or the file cannot be written.
    //
    std::string put(const SecretSet& secrets);

    //
    // 'find()' - The secrets kept under id, or nothing.
    //
    std::optional<SecretSet> find(const std::string& id) const;

    //
    // 'erase()' - Forget the secrets kept under id (nothing to forget is fine).
    //
    void erase(const std::string& id);

    //
    // 'retain()' - Forget every entry older than minAge for which inUse is false: the secrets
    // of jobs cancelled or refused before they were sent.
    //
    void retain(const std::function<bool(const std::string& id)>& inUse,
                std::chrono::seconds minAge);

    std::size_t size() const; // entries kept

  private:
    struct Entry
    {
        SecretSet secrets;                          // as taken from the request
        std::chrono::steady_clock::time_point kept; // when put (or loaded)
    };
    bool saveLocked() const;

    std::string path_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

} // namespace norvi::printerapp
