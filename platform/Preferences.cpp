// Preferences by application domain: per user (XDG config) or for any user on this host.
#include "platform/Preferences.h"

#include <map>
#include <string>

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

plist::Dictionary
readDomainFile(std::string_view domain, Scope scope)
{
    plist::Value v;
    if (plist::readFile(domainFile(domain, scope), v) == kStatusOk)
        if (plist::Dictionary* d = v.asDictionary())
            return std::move(*d);
    return {};
}

Domain&
domainFor(std::string_view domain, Scope scope)
{
    Domain& d = cache()[{scope, std::string(domain)}];
    if (!d.loaded)
    {
        d.values = readDomainFile(domain, scope);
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
    plist::Dictionary merged = readDomainFile(domain, scope);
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
        st = plist::writeFileAtomically(domainFile(domain, scope), plist::Value(merged));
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
