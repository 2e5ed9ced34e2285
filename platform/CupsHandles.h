// Owning handles for libcups objects: an open PPD file, an option list, a destination list, a
// connection and an IPP message.
// Header-only, so the platform library itself does not link libcups; its users do.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <span>
#include <string>

namespace norvi
{

struct PPDFileCloser
{
    void
    operator()(ppd_file_t* ppd) const noexcept
    {
        ppdClose(ppd);
    }
};

// An open PPD, closed when dropped (ppdOpenFile's result, null when it failed).
using PPDFile = std::unique_ptr<ppd_file_t, PPDFileCloser>;

struct HttpCloser
{
    void
    operator()(http_t* http) const noexcept
    {
        httpClose(http);
    }
};

// A connection to a scheduler or printer (httpConnect2's result), closed when dropped.
using HttpConnection = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter
{
    void
    operator()(ipp_t* ipp) const noexcept
    {
        ippDelete(ipp);
    }
};

// An IPP request or response (cupsDoRequest's answer), deleted when dropped.
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

//
// 'CupsOptions' - An owned cups_option_t array, freed once with
// cupsFreeOptions.  Move-only.
//
class CupsOptions
{
  public:
    CupsOptions() = default;

    // The options of a text as the spooler passes them (cupsParseOptions);
    // a null text gives none.
    explicit CupsOptions(const char* text)
    {
        if (text)
            count_ = cupsParseOptions(text, 0, &options_);
    }
    CupsOptions(const CupsOptions&) = delete;
    CupsOptions& operator=(const CupsOptions&) = delete;
    CupsOptions(CupsOptions&& other) noexcept : count_(other.count_), options_(other.options_)
    {
        other.count_ = 0;
        other.options_ = nullptr;
    }
    CupsOptions&
    operator=(CupsOptions&& other) noexcept
    {
        if (this != &other)
        {
            cupsFreeOptions(count_, options_);
            count_ = other.count_;
            options_ = other.options_;
            other.count_ = 0;
            other.options_ = nullptr;
        }
        return *this;
    }
    ~CupsOptions() { cupsFreeOptions(count_, options_); }

    // Add or replace one option.
    void
    add(const std::string& name, const std::string& value)
    {
        count_ = cupsAddOption(name.c_str(), value.c_str(), count_, &options_);
    }

    // The value of an option, or null.
    const char*
    get(const char* name) const
    {
        return cupsGetOption(name, count_, options_);
    }

    int
    count() const
    {
        return count_;
    }
    cups_option_t*
    options() const
    {
        return options_;
    }

  private:
    int count_ = 0;                    // entries in options_
    cups_option_t* options_ = nullptr; // owned
};

//
// 'CupsDestinations' - An owned cups_dest_t array (cupsGetDests2's result),
// freed once with cupsFreeDests.  Move-only.
//
class CupsDestinations
{
  public:
    CupsDestinations() = default;
    CupsDestinations(int count, cups_dest_t* dests) : count_(dests ? count : 0), dests_(dests) {}
    CupsDestinations(const CupsDestinations&) = delete;
    CupsDestinations& operator=(const CupsDestinations&) = delete;
    CupsDestinations(CupsDestinations&& other) noexcept : count_(other.count_), dests_(other.dests_)
    {
        other.count_ = 0;
        other.dests_ = nullptr;
    }
    CupsDestinations&
    operator=(CupsDestinations&& other) noexcept
    {
        if (this != &other)
        {
            cupsFreeDests(count_, dests_);
            count_ = other.count_;
            dests_ = other.dests_;
            other.count_ = 0;
            other.dests_ = nullptr;
        }
        return *this;
    }
    ~CupsDestinations() { cupsFreeDests(count_, dests_); }

    // Every destination of the server (cupsGetDests2).
    static CupsDestinations
    fetch(http_t* http = CUPS_HTTP_DEFAULT)
    {
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http, &dests);
        return CupsDestinations(count, dests);
    }

    // The named destination (instance null for the main one), or null.
    cups_dest_t*
    find(const char* name, const char* instance = nullptr) const
    {
        return name ? cupsGetDest(name, instance, count_, dests_) : nullptr;
    }

    std::span<cups_dest_t>
    all() const
    {
        return {dests_, static_cast<std::size_t>(count_)};
    }

  private:
    int count_ = 0;                // entries in dests_
    cups_dest_t* dests_ = nullptr; // owned
};

} // namespace norvi
