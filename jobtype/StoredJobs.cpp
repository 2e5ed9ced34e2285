// The printer's stored jobs and the print-with list.
#include "jobtype/StoredJobs.h"

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <utility>

#include "pde-common/printer/HTTPFetch.h"
#include "pde-common/printer/Reachability.h"
#include "platform/CConv.h"

namespace norvi::jobtype
{

namespace
{

using printer::XMLNode;

// The first element named name at or below node, depth-first; text nodes never match.
const XMLNode*
findElement(const XMLNode& node, std::string_view name)
{
    // Checks the node itself before its children, so the match returned is the first one in
    // document order, and a parent wins over a same-named descendant.
    if (node.kind == XMLNode::Kind::kElement && node.string == name)
        return &node;
    for (const XMLNode& child : node.children)
        if (const XMLNode* found = findElement(child, name))
            return found;
    return nullptr;
}

// The text of the first element named name within node: the string of its first child node.
const std::string*
elementText(const XMLNode& node, std::string_view name)
{
    const XMLNode* element = findElement(node, name);
    if (!element || element->children.empty())
        return nullptr;
    // Whatever kind the first child is, its string is returned, so an element whose first child is
    // another element yields that child's name.
    return &element->children.front().string;
}

} // namespace

std::optional<std::int32_t>
storedJobID(std::string_view text)
{
    // Blanks and a sign may come before the digits, as the lenient reading allows.
    std::size_t i = 0;
    // This pre-check rejects texts such as "", "  +" or "abc" before the conversion. For " -12x"
    // it skips the blank and the sign, finds '1', and the conversion gives -12.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        i++;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    std::int32_t id = cAtoi(std::string(text).c_str());
    // "0", "-0" and "007x" all convert to 0, which would collide with the document's own entry, so
    // they count as unnumbered.
    if (id == kThisDocumentID)
        return std::nullopt;
    return id;
}

void
AddJobSpecifier(JobList& list, std::int32_t id, std::string name)
{
    // No duplicate check: the same id may be appended more than once.
    list.push_back(JobEntry{std::move(name), id});
}

void
extractStoredJobs(const XMLNode* tree, const char* listElement, JobList& out)
{
    // A null tree or a null element name gives no list, and nothing is appended.
    const XMLNode* list = tree && listElement ? findElement(*tree, listElement) : nullptr;
    if (!list)
        return;
    for (const XMLNode& child : list->children)
    {
        const std::string* name = elementText(child, kJobNameElement);
        // Name and id are both searched at any depth inside the child. A child lacking either,
        // text nodes included, is skipped.
        const XMLNode* idElement = findElement(child, kJobIdElement);
        if (!name || !idElement)
            continue;
        // A job the printer gave no number is still listed, so that the person sees it.
        std::string_view idText =
            idElement->children.empty() ? std::string_view() : idElement->children.front().string;
        if (std::optional<std::int32_t> id = storedJobID(idText))
            AddJobSpecifier(out, *id, *name);
        else
            out.push_back(JobEntry{*name, kThisDocumentID, false});
    }
}

StoredJobs
queryStoredJobs(std::string_view printerURL, const std::string& user, const std::string& password,
                bool knownReachable)
{
    StoredJobs result;
    std::string host(printer::urlHost(printerURL));
    sockaddr_in address{};
    // On a failed resolve every field keeps its default: not reachable, no host text, empty lists.
    if (host.empty() || printer::LookupHostAddress(host.c_str(), &address) != 0)
        return result;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return result;
    // Set before the reachability test, so an unreachable printer still reports its address.
    result.hostText = text;

    // Printer URLs name no port; one given anyway (a test's printer) is kept.
    std::string base = "http://" + result.hostText;
    std::size_t hostEnd = printerURL.find(host);
    if (hostEnd != std::string_view::npos)
    {
        std::string_view rest = printerURL.substr(hostEnd + host.size());
        if (rest.starts_with(':'))
            base += rest.substr(0, rest.find('/'));
    }
    if (!knownReachable && !printer::PrinterIsReachable(base))
        return result;
    result.reachable = true;

    std::string page = base + kStoredJobsPath;
    std::string reply =
        printer::GetURLWithAuthentication(page.c_str(), user.c_str(), password.c_str());
    std::unique_ptr<printer::XMLTree> tree = printer::xmlTreeCreateWithData(reply, page);
    if (!tree)
        return result;
    // True once the reply parses, even when neither list element is present.
    result.pageRead = true;
    extractStoredJobs(tree.get(), kPersonalJobsElement, result.personalJobs);
    extractStoredJobs(tree.get(), kSharedJobsElement, result.sharedJobs);
    return result;
}

std::string
currentUserName()
{
    // getpwuid can return null for an unknown uid, and both that and a null name give an empty
    // string.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    return {};
}

std::string
printWithValue(const JobList& list)
{
    std::string value;
    for (const JobEntry& entry : list)
    {
        // The separator goes only between ids, so an empty list gives "".
        if (!value.empty())
            value += ' ';
        value += std::to_string(entry.id);
    }
    return value;
}

bool
applyArrowButton(JobList& list, std::int32_t* selection, ArrowButton button,
                 const JobEntry* storedJob)
{
    auto n = static_cast<std::int32_t>(list.size());
    std::int32_t& at = *selection;
    // With no valid position, Add appends at the end. On an empty list, at becomes -1, the insert
    // lands at index 0 and at becomes 0.
    if (n == 0 || at < 0 || at >= n)
    {
        // Only Add makes sense on a list without a valid position: after the last entry.
        if (button != ArrowButton::kAdd || !storedJob || !storedJob->numbered)
            return false;
        at = n - 1;
    }
    auto index = [](std::int32_t i) { return static_cast<std::size_t>(i); };
    switch (button)
    {
    case ArrowButton::kAdd:
        if (!storedJob || !storedJob->numbered)
            return false;
        // The stored job is copied in; the same job may appear in the list more than once.
        list.insert(list.begin() + at + 1, *storedJob);
        at++;
        return true;
    case ArrowButton::kRemove:
        if (list[index(at)].id == kThisDocumentID)
            return false;
        list.erase(list.begin() + at);
        // The selection moves to the previous entry. Removing index 0 keeps 0; if the list is now
        // empty, the next call's range check handles the stale 0.
        if (at > 0)
            at--;
        return true;
    case ArrowButton::kUp:
        if (at <= 0)
            return false;
        // For example, at 2 swaps entries 2 and 1 and the selection follows to 1.
        std::swap(list[index(at)], list[index(at - 1)]);
        at--;
        return true;
    case ArrowButton::kDown:
        if (at >= n - 1)
            return false;
        std::swap(list[index(at)], list[index(at + 1)]);
        at++;
        return true;
    }
    // Reached only for a value outside the four buttons.
    return false;
}

ArrowState
arrowState(bool storedJobSelected, const JobEntry* printWithSelected, std::int32_t selection,
           std::size_t count)
{
    ArrowState s;
    // Add depends only on a stored job being selected, not on whether it is numbered.
    s.add = storedJobSelected;
    if (printWithSelected)
    {
        s.remove = printWithSelected->id != kThisDocumentID;
        s.up = selection > 0;
        // For count 3, selection 1 enables Down and selection 2 does not. A negative selection
        // disables both Up and Down.
        s.down = selection >= 0 && static_cast<std::size_t>(selection) + 1 < count;
    }
    return s;
}

} // namespace norvi::jobtype
