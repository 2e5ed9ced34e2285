// Preferences by application domain: per user (XDG config) or for any user on this host.
#include "platform/Preferences.h"

#include <cstdio>
#include <map>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/Paths.h"

namespace norvi::prefs
{

namespace
{

//
// 'Domain' - One cached domain: the values last read and the changes not yet written.
//
struct Domain
{
    bool loaded = false;                                        // values were read from the file
    plist::Dictionary values;                                   // as read (or as last synchronised)
    std::map<std::string, std::optional<plist::Value>> pending; // set (value) or removed (nothing)
};

std::map<std::pair<Scope, std::string>, Domain>&
cache()
{
    static std::map<std::pair<Scope, std::string>, Domain> domains;
    return domains;
}

// Domain names become file names: no separators, no hidden or parent names.
bool
isValidDomain(std::string_view domain)
{
    return !domain.empty() && domain.front() != '.' && domain.find('/') == std::string_view::npos &&
           domain.find('\0') == std::string_view::npos && domain.size() <= 200;
}

std::string
domainFile(std::string_view domain, Scope scope)
{
    paths::PathId dir = scope == Scope::CurrentUser ? paths::PathId::UserPreferencesDir
                                                    : paths::PathId::MachinePreferencesDir;
    return paths::path(dir) + "/" + std::string(domain) + ".plist";
}

//
// 'fileMode()' - A user's own preferences hold job passwords, colour PINs and
// fax senders: only the user reads them (and a rewrite tightens an older,
// looser file).  The machine's are read by every user's dialog.
//
unsigned
fileMode(Scope scope)
{
    return scope == Scope::CurrentUser ? 0600 : 0644;
}

//
// 'readDomainFile()' - The domain's dictionary into out: empty when there is
// no file.  Returns kStatusOk, or the status of a file that is there but
// cannot be read or holds no dictionary (kStatusBadInput); out is then empty.
//
Status
readDomainFile(std::string_view domain, Scope scope, plist::Dictionary& out)
{
    out.clear();
    plist::Value v;
    Status st = plist::readFile(domainFile(domain, scope), v);
    if (st == kStatusNotFound)
        return kStatusOk;
    if (st != kStatusOk)
        return st;
    plist::Dictionary* d = v.asDictionary();
    if (!d)
        return kStatusBadInput;
    out = std::move(*d);
    return kStatusOk;
}

Domain&
domainFor(std::string_view domain, Scope scope)
{
    Domain& d = cache()[{scope, std::string(domain)}];
    if (!d.loaded)
    {
        (void)readDomainFile(domain, scope, d.values); // unreadable: no values
        d.loaded = true;
    }
    return d;
}

} // namespace

std::optional<plist::Value>
copyValue(std::string_view key, std::string_view domain, Scope scope)
{
    if (!isValidDomain(domain))
        return std::nullopt;
    Domain& d = domainFor(domain, scope);
    if (auto p = d.pending.find(std::string(key)); p != d.pending.end())
        return p->second;
    if (auto v = d.values.find(key); v != d.values.end())
        return v->second;
    return std::nullopt;
}

void
setValue(std::string_view key, std::optional<plist::Value> value, std::string_view domain,
         Scope scope)
{
    if (!isValidDomain(domain))
        return;
    domainFor(domain, scope).pending[std::string(key)] = std::move(value);
}

Status
synchronize(std::string_view domain, Scope scope)
{
    if (!isValidDomain(domain))
        return kStatusBadInput;
    Domain& d = domainFor(domain, scope);

    // A file that is there but cannot be read is never replaced: the merge
    // would start from nothing and lose every key in it.
    plist::Dictionary merged;
    if (Status st = readDomainFile(domain, scope, merged); st != kStatusOk)
    {
        logf(LogLevel::Error, "synchronize(): %s cannot be read (%s); it is left unchanged",
             domainFile(domain, scope).c_str(), statusName(st));
        return st;
    }
    Status st = kStatusOk;
    if (!d.pending.empty())
    {
        for (auto& [key, value] : d.pending)
        {
            if (value)
                merged[key] = *value;
            else
                merged.erase(key);
        }
        st = plist::writeFileAtomically(domainFile(domain, scope), plist::Value(merged),
                                        fileMode(scope));
        if (st == kStatusOk)
            d.pending.clear();
    }
    d.values = std::move(merged);
    return st;
}

void
forgetCachedDomains()
{
    cache().clear();
}

} // namespace norvi::prefs
