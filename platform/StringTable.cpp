// Localised string tables in the gettext PO format that translators edit.
#include "platform/StringTable.h"

#include <string>

namespace norvi
{

namespace
{

//
// 'Parser' - Reads a PO text line by line, keeping the entry being built.
//
class Parser
{
  public:
    // Only a view of text is kept, so the text must outlive the parser; entries go straight into
    // out, which is not cleared first.
    Parser(std::string_view text, StringTable& out) : text_(text), out_(out) {}

    bool
    run(std::string* reason)
    {
        // Each pass takes one physical line; a last line without a newline has no '\n' to find, so
        // the whole remainder is taken and the loop ends.
        while (!text_.empty())
        {
            line_++;
            std::size_t nl = text_.find('\n');
            std::string_view line = text_.substr(0, nl);
            text_.remove_prefix(nl == std::string_view::npos ? text_.size() : nl + 1);
            // Drops the carriage return of CRLF files so that the closing-quote check in
            // appendString sees the quote as the last character.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!handleLine(trim(line)))
            {
                if (reason)
                    *reason = "line " + std::to_string(line_) + ": " + why_;
                return false;
            }
        }
        // The last entry has no following keyword to flush it, so it is stored here; a failed run
        // returns before this and loses its partial entry.
        flush();
        return true;
    }

  private:
    enum class Field
    {
        None,
        Context,
        Id,
        Plural,
        Str,
        OtherStr
    };

    static std::string_view
    trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

    bool
    fail(const char* why)
    {
        why_ = why;
        return false;
    }

    bool
    handleLine(std::string_view line)
    {
        // Blank lines and every '#' line are skipped, which also drops translator comments,
        // references and "#~" obsolete entries.
        if (line.empty() || line[0] == '#')
            return true;
        if (line[0] == '"')
        {
            if (field_ == Field::None)
                return fail("string outside an entry");
            return appendString(line);
        }

        // The keyword must be followed by a space or tab, so "msgid\"x\"" fails here.
        std::size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            return fail("keyword without a string");
        std::string_view keyword = line.substr(0, space);
        std::string_view rest = trim(line.substr(space));

        if (keyword == "msgctxt")
        {
            // A context always starts a new entry; a msgid flushes only when it does not follow a
            // context, so "msgctxt" plus its "msgid" form one entry whose context text is dropped.
            flush();
            field_ = Field::Context;
        }
        else if (keyword == "msgid")
        {
            if (field_ != Field::Context)
                flush();
            field_ = Field::Id;
        }
        else if (keyword == "msgid_plural")
            field_ = Field::Plural;
        else if (keyword == "msgstr" || keyword == "msgstr[0]")
        {
            // "msgstr[0]" is treated like "msgstr", so a plural entry keeps its first form as the
            // translation.
            if (!haveId_)
                return fail("msgstr without msgid");
            field_ = Field::Str;
        }
        else if (keyword.substr(0, 7) == "msgstr[")
            field_ = Field::OtherStr;
        else
            return fail("unknown keyword");

        // Set even for an empty msgid; flush still refuses to store an empty id, which is how the
        // header entry is skipped.
        if (field_ == Field::Id)
            haveId_ = true;
        return appendString(rest);
    }

    // Append one quoted string, with its escapes, to the current field.
    bool
    appendString(std::string_view s)
    {
        // The quotes must enclose the whole rest of the line, so trailing text after the closing
        // quote is refused.
        if (s.size() < 2 || s.front() != '"' || s.back() != '"')
            return fail("string not in double quotes");
        s = s.substr(1, s.size() - 2);
        std::string decoded;
        for (std::size_t i = 0; i < s.size(); i++)
        {
            char c = s[i];
            if (c == '"')
                return fail("unescaped double quote");
            if (c != '\\')
            {
                decoded.push_back(c);
                continue;
            }
            // A backslash must have a following character inside the quotes.
            if (++i == s.size())
                return fail("backslash at the end of a string");
            switch (char e = s[i])
            {
            case 'n': decoded.push_back('\n'); break;
            case 't': decoded.push_back('\t'); break;
            case 'r': decoded.push_back('\r'); break;
            case 'a': decoded.push_back('\a'); break;
            case 'b': decoded.push_back('\b'); break;
            case 'f': decoded.push_back('\f'); break;
            case 'v': decoded.push_back('\v'); break;
            case '\\':
            case '"':
            case '\'':
            case '?': decoded.push_back(e); break;
            default:
                // Up to three octal digits are read: "\101" gives 65, and "\777" gives 511 & 0xFF
                // = 255; the inner loop stops one past the last digit, so i is stepped back
                // because the outer loop advances it again.
                if (e >= '0' && e <= '7')
                {
                    int v = 0, n = 0;
                    for (; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; n++, i++)
                        v = v * 8 + (s[i] - '0');
                    i--;
                    decoded.push_back(static_cast<char>(v & 0xFF));
                }
                else
                    return fail("unknown escape");
            }
        }
        // Continuation string lines land in whichever field the last keyword chose, so a
        // multi-line msgid or msgstr is joined without separators.
        switch (field_)
        {
        case Field::Id: id_ += decoded; break;
        case Field::Str: str_ += decoded; break;
        default: break; // contexts, plurals and other plural forms are not kept
        }
        return true;
    }

    // Store the finished entry.
    void
    flush()
    {
        // An entry needs a non-empty id and a non-empty translation; assigning through operator[]
        // lets a later entry for the same id replace an earlier one.
        if (haveId_ && !id_.empty() && !str_.empty())
            out_[id_] = str_;
        id_.clear();
        str_.clear();
        haveId_ = false;
        field_ = Field::None;
    }

    std::string_view text_;
    StringTable& out_;
    std::size_t line_ = 0;
    const char* why_ = "";
    Field field_ = Field::None;
    bool haveId_ = false;
    std::string id_;
    std::string str_;
};

} // namespace

// Entries stored before a fault stay in out, and entries already in out are kept unless a parsed
// id replaces them.
bool
parseStringTable(std::string_view text, StringTable& out, std::string* reason)
{
    return Parser(text, out).run(reason);
}

} // namespace norvi
