// The secrets of the jobs that wait to be sent, kept apart from PAPPL's job attributes.
#include "printer-app/SecretStore.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Uuid.h"

namespace norvi::printerapp
{

namespace
{

// Largest file of kept secrets read back.
constexpr std::size_t kMaxStoreFileBytes = 16 * 1024 * 1024;

// Two lowercase digits per byte, high half first: byte 200 gives 200 >> 4 = 12, 'c', then 200 & 15
// = 8, '8', so "c8". Tabs and newlines inside a secret therefore cannot break its line in the
// file.
std::string
toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The inverse of toHex. An odd length fails the whole text, and so does any pair that from_chars
// cannot read whole in base 16: "c8" gives 200, while "c" and "cz" give nothing.
std::optional<std::string>
fromHex(std::string_view hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        unsigned value = 0;
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (error != std::errc() || end != hex.data() + i + 2)
            return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

} // namespace

SecretStore::SecretStore(std::string path) : path_(std::move(path)) {}

Status
SecretStore::load()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Memory is cleared first, so a failed load leaves the store empty and never half old, half
    // new.
    entries_.clear();
    if (path_.empty())
        return kStatusOk;
    std::string text;
    Status status = readWholeFile(path_, text, kMaxStoreFileBytes);
    // A missing file is a first run, so the result is an empty store and not an error.
    if (status == kStatusNotFound)
        return kStatusOk;
    if (status != kStatusOk)
        return status;

    // One secret a line: identifier, name, value syntax and value in hexadecimal, by tabs.
    std::istringstream lines(text);
    std::string line;
    // Loaded entries count their age from now, so retain's minAge starts again after a restart.
    const auto now = std::chrono::steady_clock::now();
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '\t');)
            fields.push_back(field);
        int tag = 0;
        std::optional<std::string> value = fields.size() == 4 ? fromHex(fields[3]) : std::nullopt;
        // Any bad line empties the store and fails the load. A line is bad when it lacks exactly
        // four fields, has bad hex, names something IsSecretAttribute rejects, or has a tag that
        // is not decimal. A blank line fails too.
        if (!value || !IsSecretAttribute(fields[1]) ||
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), tag).ec !=
                std::errc())
        {
            entries_.clear();
            return kStatusBadInput;
        }
        // Lines that share an identifier are gathered into one entry in file order, which rebuilds
        // the set that saveLocked wrote one secret per line.
        Entry& entry = entries_[fields[0]];
        entry.kept = now;
        entry.secrets.push_back({fields[1], static_cast<ipp_tag_t>(tag), std::move(*value)});
    }
    return kStatusOk;
}

bool
SecretStore::saveLocked() const
{
    // Callers hold lock_. With no path the store is memory only and saving succeeds; otherwise the
    // whole map is rewritten.
    if (path_.empty())
        return true;
    std::string text;
    for (const auto& [id, entry] : entries_)
        for (const SecretValue& s : entry.secrets)
            text += id + "\t" + s.name + "\t" + std::to_string(static_cast<int>(s.tag)) + "\t" +
                    toHex(s.value) + "\n";
    return replaceFileAtomically(path_, text, 0600) == kStatusOk;
}

std::string
SecretStore::put(const SecretSet& secrets)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A full store refuses before making an identifier, and an empty result tells the caller it
    // failed.
    if (entries_.size() >= kMaxKeptSecrets)
        return {};
    std::string id = Uuid::random().toString();
    entries_[id] = Entry{secrets, std::chrono::steady_clock::now()};
    if (!saveLocked())
    {
        // The unwritten entry is taken back out, so memory never holds a secret that the file
        // lacks.
        entries_.erase(id);
        return {};
    }
    return id;
}

std::optional<SecretSet>
SecretStore::find(const std::string& id) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return std::nullopt;
    return it->second.secrets;
}

void
SecretStore::erase(const std::string& id)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The file is rewritten only when something was erased. The result of that write is not used.
    if (entries_.erase(id))
        (void)saveLocked();
}

void
SecretStore::retain(const std::function<bool(const std::string& id)>& inUse,
                    std::chrono::seconds minAge)
{
    // The entries old enough are listed under the lock and asked about outside it: inUse may
    // take PAPPL's locks, whose holders may be waiting for this store.
    std::vector<std::string> old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto before = std::chrono::steady_clock::now() - minAge;
        for (const auto& [id, entry] : entries_)
            if (entry.kept <= before)
                old.push_back(id);
    }
    // An id listed above may have been erased meanwhile, and erasing it again does nothing.
    std::vector<std::string> unused;
    for (const std::string& id : old)
        if (!inUse(id))
            unused.push_back(id);
    if (unused.empty())
        return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& id : unused)
        entries_.erase(id);
    (void)saveLocked();
}

std::size_t
SecretStore::size() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

} // namespace norvi::printerapp
