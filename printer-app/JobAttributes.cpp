// The Printer Application's job attributes: checked as the filter checks the options they
// become, and turned into the option list the filter library reads.
#include "printer-app/JobAttributes.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "faxdata/FaxOptionKeys.h"
#include "filter/OptionText.h"
#include "platform/CConv.h"
#include "platform/PPDKeywords.h"

namespace norvi::printerapp
{

namespace
{

namespace fx = norvi::faxdata;

// The option name of one fax options entry ("com.norvi.print.FaxOptions..d.<key>..<t>.").
std::string
faxOptionName(std::string_view key, char type)
{
    // Joins the fax options key, "..d.", the entry key, "..", the type character and a final ".";
    // for example, key "X" with type 'b' ends in "..d.X..b.". This file passes 'b' for true/false
    // entries, 'n' for numbered choices and 's' for texts.
    return std::string(fx::kComNorviPrintFaxOptionsKey) + "..d." + std::string(key) + ".." + type +
           ".";
}

// The option name of one recipient's entry ("FaxRecipientList..a.<i>..d.<key>..s.").
std::string
recipientOptionName(int index, std::string_view key)
{
    // The index counts recipients from 0 in the order of the fax numbers, so the second number's
    // entries carry "..a.1..d.".
    return std::string(fx::kFaxRecipientListKey) + "..a." + std::to_string(index) + "..d." +
           std::string(key) + "..s.";
}

// A text value of an attribute (text, name, keyword, URI or octet string).
std::optional<std::string>
stringValue(ipp_attribute_t* attr, int element)
{
    // Only text-like value tags give a value. Integers, booleans and every other tag give nullopt,
    // which text() and the fax checks report as a wrong type.
    switch (ippGetValueTag(attr))
    {
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_URI:
    case IPP_TAG_STRING: {
        // Octet strings carry a length and need not end in NUL, so they are copied by length
        // rather than read as a C string.
        if (ippGetValueTag(attr) == IPP_TAG_STRING)
        {
            int length = 0;
            const void* data = ippGetOctetString(attr, element, &length);
            // An absent or zero-length octet string counts as an empty text, which text() then
            // treats as absent unless empty values are allowed.
            if (!data || length <= 0)
                return std::string();
            // A NUL byte would end the option text the filter reads and drop
            // every option after it: such an octet string is no text.
            std::string value(static_cast<const char*>(data), static_cast<std::size_t>(length));
            if (value.find('\0') != std::string::npos)
                return std::nullopt;
            return value;
        }
        // A null string from libcups becomes an empty text, not a failure.
        const char* s = ippGetString(attr, element, nullptr);
        return std::string(s ? s : "");
    }
    default: return std::nullopt;
    }
}

// The filter reads option texts in the print dialog's escaped form, where a
// backslash and three octal digits stand for a byte; a backslash the client
// sent is kept as one by escaping it.
std::string
escapeBackslashes(std::string_view text)
{
    // Each backslash becomes "\134" (octal 134 is byte 92, the backslash), so "a\b" becomes
    // "a\134b". Every other character is copied unchanged.
    std::string out;
    for (char c : text)
        if (c == '\\')
            out += "\\134";
        else
            out += c;
    return out;
}

//
// 'Mapper' - One pass over a job's attributes.  Every check reports the
// first fault and stops further mapping.
//
class Mapper
{
  public:
    // Both lookups are held by reference and must outlive the Mapper. ppd may be null, in which
    // case only the "none" target size is known.
    Mapper(const AttributeLookup& job, const AttributeLookup& defaults, ppd_file_t* ppd)
        : job_(job), defaults_(defaults), ppd_(ppd)
    {
    }

    // Copies the collected options into options only when every check passed; otherwise it copies
    // the first fault into error.
    Status run(JobOptionList& options, AttributeError& error);

  private:
    // The job's attribute, else the printer's default.
    ipp_attribute_t*
    find(const char* name) const
    {
        // A job attribute, once present, is used even when it is empty or of the wrong type. The
        // checks then report it instead of falling back to the printer's default.
        if (ipp_attribute_t* a = job_ ? job_(name) : nullptr)
            return a;
        if (!defaults_)
            return nullptr;
        // A printer default is looked up under the attribute's name plus "-default"; for example,
        // "x" is looked up as "x-default".
        std::string def = std::string(name) + "-default";
        ipp_attribute_t* a = defaults_(def.c_str());
        // A default without a value ('no-value', an empty text) is no default.
        if (!a || ippGetValueTag(a) == IPP_TAG_NOVALUE || ippGetCount(a) < 1)
            return nullptr;
        // Only text values are tested for emptiness. A default of another type with one value is
        // returned for the caller to type-check.
        if (std::optional<std::string> s = stringValue(a, 0); s && s->empty())
            return nullptr;
        return a;
    }

    // The job's attribute only: what no printer default may stand for.
    ipp_attribute_t*
    fromJob(const char* name) const
    {
        // Used for printWith, where a printer default must not stand in.
        return job_ ? job_(name) : nullptr;
    }

    bool
    fail(const char* attribute, std::string message)
    {
        // Only the first failure is kept, so the reported attribute is the earliest check that
        // failed even if later calls also fail.
        if (error_.attribute.empty())
        {
            error_.attribute = attribute;
            error_.message = std::move(message);
        }
        // Always false, so a check can end with "return fail(...)".
        return false;
    }

    // Like boolean() and integer(), it returns nullopt both when the attribute is absent and when
    // it fails; callers tell the two apart by testing error_.attribute.
    std::optional<std::string> text(const char* name, bool allowEmpty = false);
    std::optional<bool> boolean(const char* name);
    std::optional<int> integer(const char* name, int low, int high);

    // run() calls these in this order. jobType() must come first, because jobTexts(), booklet()
    // and fax() all read jobType_.
    bool jobType();
    bool jobTexts();
    bool printWith();
    bool booklet();
    bool fax();

    const AttributeLookup& job_;
    const AttributeLookup& defaults_;
    ppd_file_t* ppd_;
    // The options collected so far; they reach the caller only if all steps pass.
    JobOptionList out_;
    AttributeError error_;
    // Stays "Normal" when no job type is given. Later steps compare it with the choices
    // "SecurePrint", "PersonalSavedPrint" and "FaxPrint".
    std::string jobType_ = "Normal"; // NRVJobType choice
};

// One text value, or nothing when absent; a wrong type or several values fail.
std::optional<std::string>
Mapper::text(const char* name, bool allowEmpty)
{
    ipp_attribute_t* a = find(name);
    if (!a)
        return std::nullopt;
    // Several values, or a tag that is not text, fail the check.
    std::optional<std::string> s = ippGetCount(a) == 1 ? stringValue(a, 0) : std::nullopt;
    if (!s)
    {
        fail(name, std::string(name) + " must be a single text value");
        return std::nullopt;
    }
    // An empty text without allowEmpty counts as absent and is not an error.
    if (s->empty() && !allowEmpty)
        return std::nullopt;
    return s;
}

std::optional<bool>
Mapper::boolean(const char* name)
{
    ipp_attribute_t* a = find(name);
    if (!a)
        return std::nullopt;
    // A multi-valued boolean fails just like a wrong tag.
    if (ippGetValueTag(a) != IPP_TAG_BOOLEAN || ippGetCount(a) != 1)
    {
        fail(name, std::string(name) + " must be true or false");
        return std::nullopt;
    }
    return ippGetBoolean(a, 0) != 0;
}

std::optional<int>
Mapper::integer(const char* name, int low, int high)
{
    ipp_attribute_t* a = find(name);
    if (!a)
        return std::nullopt;
    if (ippGetValueTag(a) != IPP_TAG_INTEGER || ippGetCount(a) != 1)
    {
        fail(name, std::string(name) + " must be a whole number");
        return std::nullopt;
    }
    int n = ippGetInteger(a, 0);
    // Both bounds are inclusive: with a range of 0..10, the value 10 passes and 11 fails.
    if (n < low || n > high)
    {
        fail(name, std::string(name) + " " + std::to_string(n) + " is not between " +
                       std::to_string(low) + " and " + std::to_string(high));
        return std::nullopt;
    }
    return n;
}

bool
Mapper::jobType()
{
    std::optional<std::string> keyword = text(kNorviJobType);
    // text() returns nullopt on failure as well as on absence, so the recorded error decides which
    // case this is.
    if (!error_.attribute.empty())
        return false;
    // With no job type, jobType_ stays "Normal" and no NRVJobType option is emitted.
    if (!keyword)
        return true;
    // The client's keyword is matched against kJobTypeNames. The table's choice, not the keyword,
    // becomes both jobType_ and the option's value.
    for (const JobTypeName& t : kJobTypeNames)
        if (t.keyword == *keyword)
        {
            jobType_ = std::string(t.choice);
            out_.emplace_back(kNRVJobType, jobType_);
            return true;
        }
    return fail(kNorviJobType, "unknown " + std::string(kNorviJobType) + " \"" + *keyword + "\"");
}

// The job name, password and colour-access PIN, checked as the filter reads them.
bool
Mapper::jobTexts()
{
    if (std::optional<std::string> name = text(kNorviJobName))
    {
        // The name is escaped and then decoded back to bytes. The length and control-character
        // checks therefore see the bytes the filter will read, while the option carries the
        // escaped form.
        std::string encoded = escapeBackslashes(*name);
        std::string bytes = filter::decodeOptionText(encoded);
        if (bytes.size() > filter::kMaxOptionTextBytes || filter::hasControlCharacters(bytes))
            return fail(kNorviJobName, std::string(kNorviJobName) + " is longer than " +
                                           std::to_string(filter::kMaxOptionTextBytes) +
                                           " characters or holds control characters");
        out_.emplace_back(kNRVJobName, encoded);
    }
    // text() may have recorded a fault for a name of the wrong type.
    if (!error_.attribute.empty())
        return false;

    // The password: norvi-job-password, else the standard job-password sent
    // unencrypted.  Never taken from the printer's defaults.
    std::optional<std::string> password;
    const char* from = kNorviJobPassword;
    // Both password lookups use job_ directly and never the defaults. norvi-job-password wins when
    // both it and job-password are sent, and the encryption check applies only to job-password.
    if (ipp_attribute_t* a = job_ ? job_(kNorviJobPassword) : nullptr)
    {
        password = ippGetCount(a) == 1 ? stringValue(a, 0) : std::nullopt;
        if (!password)
            return fail(kNorviJobPassword, std::string(kNorviJobPassword) + " must be a text");
    }
    else if (ipp_attribute_t* b = job_ ? job_(kIppJobPassword) : nullptr)
    {
        from = kIppJobPassword;
        ipp_attribute_t* enc = job_(kIppJobPasswordEncryption);
        const char* how = enc ? ippGetString(enc, 0, nullptr) : nullptr;
        // A missing job-password-encryption counts as "none". Any other value fails, because only
        // the plain digits can be passed on.
        if (how && std::strcmp(how, "none") != 0)
            return fail(kIppJobPasswordEncryption,
                        "the printer needs the password's digits: send job-password with "
                        "job-password-encryption none");
        password = ippGetCount(b) == 1 ? stringValue(b, 0) : std::nullopt;
        if (!password)
            return fail(kIppJobPassword, std::string(kIppJobPassword) + " must be a text");
    }
    // A digit fault is reported against whichever attribute supplied the password.
    if (password && !isDigits(*password, kPinDigits))
        return fail(from, std::string(from) + " must be " + std::to_string(kPinDigits) + " digits");
    // The job types whose password the person types need one; proof and saved jobs print
    // with or without one, as the filter has it.
    bool needsPassword = jobType_ == "SecurePrint" || jobType_ == "PersonalSavedPrint";
    // Only SecurePrint and PersonalSavedPrint jobs require a password. Other types pass one on
    // when present and go without otherwise.
    if (needsPassword && !password)
        return fail(kNorviJobPassword, "a " + jobType_ + " job needs a password of " +
                                           std::to_string(kPinDigits) + " digits (" +
                                           kNorviJobPassword + " or job-password)");
    if (password)
        out_.emplace_back(kNRVJobPassword, *password);

    // Unlike the password, the colour-access PIN may come from the printer's default through
    // text().
    if (std::optional<std::string> pin = text(kNorviColorPin))
    {
        if (!isDigits(*pin, kPinDigits))
            return fail(kNorviColorPin, std::string(kNorviColorPin) + " must be " +
                                            std::to_string(kPinDigits) + " digits");
        out_.emplace_back(kNRVColorAccess, *pin);
    }
    // False when text() recorded a fault for the PIN.
    return error_.attribute.empty();
}

// Job ids as integers (the usual form) or as one text of ids.
bool
Mapper::printWith()
{
    // The jobs to print with are the job's own: a printer default would tie every job to
    // the same ids (and PAPPL's state file keeps a "no-value" default as the number 0).
    ipp_attribute_t* a = fromJob(kNorviPrintWith);
    if (!a)
        return true;
    std::string list;
    // In integer form each id must be non-negative; the values 12 and 7 build the text "12,7".
    if (ippGetValueTag(a) == IPP_TAG_INTEGER)
    {
        for (int i = 0; i < ippGetCount(a); i++)
        {
            int id = ippGetInteger(a, i);
            if (id < 0)
                return fail(kNorviPrintWith, std::string(kNorviPrintWith) +
                                                 " holds the negative job id " +
                                                 std::to_string(id));
            list += (i ? "," : "") + std::to_string(id);
        }
    }
    else if (std::optional<std::string> s = ippGetCount(a) == 1 ? stringValue(a, 0) : std::nullopt)
        list = *s;
    else
        return fail(kNorviPrintWith, std::string(kNorviPrintWith) + " must be job ids");
    // normalizeJobIdList decides what a valid list is; nullopt means it rejected the text.
    std::optional<std::string> normal = filter::normalizeJobIdList(list);
    if (!normal)
        return fail(kNorviPrintWith, std::string(kNorviPrintWith) + " is not a list of job ids");
    // Commas keep the list one option through the spooler's option parsing.
    std::string commas = *normal;
    // Any blank in the normalised list becomes a comma; for example, "12 7" is sent as "12,7".
    std::replace(commas.begin(), commas.end(), ' ', ',');
    out_.emplace_back(kPrintWith, commas);
    return true;
}

bool
Mapper::booklet()
{
    std::optional<bool> on = boolean(kNorviBooklet);
    if (!error_.attribute.empty())
        return false;
    // With the booklet off or absent, none of the booklet sub-attributes are read or checked.
    if (!on || !*on)
        return true;
    // Relies on jobType() having already set jobType_.
    if (jobType_ == "FaxPrint")
        return fail(kNorviBooklet, "a fax job cannot be printed as a booklet");
    out_.emplace_back(kNRVEnableBooklet, "true");

    // All five sub-attributes are read before the single error check. Since fail() keeps only the
    // first fault, the error names the first of them that failed.
    std::optional<int> gutter = integer(kNorviBookletGutter, 0, kMaxBookletGutter);
    std::optional<int> creep = integer(kNorviBookletCreep, 0, kMaxBookletCreep);
    std::optional<bool> rtl = boolean(kNorviBookletRightToLeft);
    std::optional<bool> borders = boolean(kNorviBookletBorders);
    std::optional<std::string> target = text(kNorviBookletTargetSize);
    if (!error_.attribute.empty())
        return false;
    if (gutter)
        out_.emplace_back(kNRVGutter, std::to_string(*gutter));
    if (creep)
        out_.emplace_back(kNRVCreep, std::to_string(*creep));
    // Right-to-left and borders are always emitted, as "false" when absent.
    out_.emplace_back(kNRVRightToLeft, rtl && *rtl ? "true" : "false");
    out_.emplace_back(kNRVPrintPageBorders, borders && *borders ? "true" : "false");
    // A target equal to kTargetSizeNone emits no target option.
    if (target && *target != kTargetSizeNone)
    {
        std::vector<std::string> sizes = targetSizeKeywords(ppd_);
        // The search starts after index 0, so "none" never matches. The position found is sent as
        // is: the printer's third size sits at index 3 and is sent as "3", matching the filter's
        // count from 1.
        auto it = std::find(sizes.begin() + 1, sizes.end(), *target);
        if (it == sizes.end())
            return fail(kNorviBookletTargetSize,
                        "\"" + *target + "\" is not a paper size of " + "this printer");
        out_.emplace_back(kNRVTargetPaperSize, std::to_string(it - sizes.begin()));
    }
    return true;
}

// A dialling string: the characters the printer dials, nothing else.
bool
dialable(std::string_view s)
{
    // The empty string is not dialable.
    return !s.empty() && s.find_first_not_of(fx::kDialingAlphabet) == std::string_view::npos;
}

bool
Mapper::fax()
{
    // Recipients are taken from the job only, never from the defaults.
    ipp_attribute_t* numbers = job_ ? job_(kNorviFaxNumber) : nullptr;
    ipp_attribute_t* names = job_ ? job_(kNorviFaxRecipientName) : nullptr;
    bool isFax = jobType_ == "FaxPrint";
    if (!isFax)
    {
        // A job that is not a fax job but carries recipients fails; the fault names the numbers
        // when both are sent.
        if (numbers || names)
            return fail(numbers ? kNorviFaxNumber : kNorviFaxRecipientName,
                        "fax recipients need norvi-job-type fax-print");
        return true;
    }
    int count = numbers ? ippGetCount(numbers) : 0;
    if (count < 1)
        return fail(kNorviFaxNumber,
                    "a fax-print job needs at least one " + std::string(kNorviFaxNumber));
    if (count > kMaxFaxRecipients)
        return fail(kNorviFaxNumber,
                    "at most " + std::to_string(kMaxFaxRecipients) + " fax recipients per job");
    // Fewer names than numbers is allowed; a recipient without a name gets only a number entry.
    if (names && ippGetCount(names) > count)
        return fail(kNorviFaxRecipientName, "more recipient names than fax numbers");
    for (int i = 0; i < count; i++)
    {
        std::optional<std::string> number = stringValue(numbers, i);
        // A number that is not text gives nullopt and is quoted as empty in the message. The same
        // message covers numbers over kMaxFaxTextBytes.
        if (!number || !dialable(*number) || number->size() > kMaxFaxTextBytes)
            return fail(kNorviFaxNumber, "fax number \"" + number.value_or("") +
                                             "\" holds characters the printer cannot dial");
        out_.emplace_back(recipientOptionName(i, fx::kFaxNumberKey), *number);
        if (names && i < ippGetCount(names))
        {
            std::optional<std::string> name = stringValue(names, i);
            if (!name || name->size() > kMaxFaxTextBytes || filter::hasControlCharacters(*name))
                return fail(kNorviFaxRecipientName, "a recipient name is too long or holds "
                                                    "control characters");
            // An empty name adds no last-name entry.
            if (!name->empty())
                out_.emplace_back(recipientOptionName(i, fx::kLastNameKey), *name);
        }
    }

    // The cover and confirmation flags may come from the defaults. A wrong type records a fault
    // that the final return reports.
    if (std::optional<bool> cover = boolean(kNorviFaxCover))
        out_.emplace_back(faxOptionName(fx::kCoverSheetKey, 'b'), *cover ? "true" : "false");
    if (std::optional<bool> sheet = boolean(kNorviFaxConfirmationSheet))
        out_.emplace_back(faxOptionName(fx::kConfirmationSheetKey, 'b'), *sheet ? "true" : "false");
    struct KeywordNumber
    {
        const char* attribute;
        std::string_view key;
        const std::string_view* keywords;
        std::size_t count;
    };
    const KeywordNumber keywordNumbers[] = {
        {kNorviFaxSendSpeed, fx::kSendSpeedKey, kFaxSendSpeeds, std::size(kFaxSendSpeeds)},
        {kNorviFaxResolution, fx::kResolutionKey, kFaxResolutions, std::size(kFaxResolutions)},
    };
    for (const KeywordNumber& k : keywordNumbers)
        if (std::optional<std::string> keyword = text(k.attribute))
        {
            const std::string_view* end = k.keywords + k.count;
            const std::string_view* it = std::find(k.keywords, end, *keyword);
            if (it == end)
                return fail(k.attribute,
                            "unknown " + std::string(k.attribute) + " \"" + *keyword + "\"");
            // The option value is the keyword's position in its table, counted from 1; the table's
            // second keyword is sent as "2".
            out_.emplace_back(faxOptionName(k.key, 'n'), std::to_string(it - k.keywords + 1));
        }
    if (std::optional<std::string> prefix = text(kNorviFaxDialingPrefix))
    {
        if (prefix->size() > fx::kMaxDialingPrefixLength || !dialable(*prefix))
            return fail(kNorviFaxDialingPrefix, std::string(kNorviFaxDialingPrefix) +
                                                    " must be at most " +
                                                    std::to_string(fx::kMaxDialingPrefixLength) +
                                                    " characters the printer can dial");
        out_.emplace_back(faxOptionName(fx::kDialingPrefixKey, 's'), *prefix);
    }

    // Free texts of the cover: the notes and the sender (the printer's defaults).
    struct TextKey
    {
        const char* attribute;
        std::string_view key;
    };
    const TextKey texts[] = {
        {kNorviFaxCoverNotes, fx::kCoverSheetNotesKey},
        {kNorviFaxSenderName, fx::kSenderNameKey},
        {kNorviFaxSenderOrganization, fx::kSenderOrganizationKey},
        {kNorviFaxSenderPhone, fx::kSenderPhoneNumberKey},
        {kNorviFaxSenderFax, fx::kSenderFaxNumberKey},
        {kNorviFaxSenderEmail, fx::kSenderEmailAddressKey},
    };
    // Set once any sender text is present. The show-sender flag is then added, but cover notes
    // alone do not set it.
    bool sender = false;
    for (const TextKey& t : texts)
        if (std::optional<std::string> value = text(t.attribute))
        {
            // All six texts share the length limit; only the cover notes are exempt from the
            // control-character check.
            if (value->size() > kMaxFaxTextBytes ||
                (t.attribute != kNorviFaxCoverNotes && filter::hasControlCharacters(*value)))
                return fail(t.attribute, std::string(t.attribute) + " is longer than " +
                                             std::to_string(kMaxFaxTextBytes) +
                                             " bytes or holds control characters");
            out_.emplace_back(faxOptionName(t.key, 's'), *value);
            sender = sender || t.attribute != kNorviFaxCoverNotes;
        }
    if (sender)
        out_.emplace_back(faxOptionName(fx::kShowSenderKey, 'b'), "true");
    // Catches faults from boolean() or text() above whose nullopt was passed over.
    return error_.attribute.empty();
}

Status
Mapper::run(JobOptionList& options, AttributeError& error)
{
    // The && stops at the first step that returns false, so later steps never run after a failure.
    bool ok = jobType() && jobTexts() && printWith() && booklet() && fax();
    // Failure is taken either from a false result or from a recorded error.
    if (!ok || !error_.attribute.empty())
    {
        error = error_;
        return kStatusBadInput;
    }
    // Appended after whatever options already holds. On failure, options is left untouched.
    options.insert(options.end(), out_.begin(), out_.end());
    return kStatusOk;
}

} // namespace

Status
MapJobAttributes(const AttributeLookup& job, const AttributeLookup& defaults, ppd_file_t* ppd,
                 JobOptionList* options, AttributeError* error)
{
    // Null outputs give kStatusBadInput, and nothing is written.
    if (!options || !error)
        return kStatusBadInput;
    Mapper mapper(job, defaults, ppd);
    return mapper.run(*options, *error);
}

std::string
EncodeOptionList(const JobOptionList& options)
{
    std::string out;
    // Produces name='value' pairs separated by single spaces. A quote or backslash in a value gets
    // a backslash before it, so the value it's is written as name='it\'s'.
    for (const auto& [name, value] : options)
    {
        // Names never hold blanks or quotes; values are quoted and escaped.
        bool plainName = !name.empty() && name.find_first_of(" \t\n'\"\\=") == std::string::npos;
        // An empty name, or one holding a blank, quote, backslash or '=', is left out of the text
        // without any error.
        if (!plainName)
            continue;
        if (!out.empty())
            out += ' ';
        out += name;
        out += "='";
        for (char c : value)
        {
            if (c == '\'' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '\'';
    }
    return out;
}

std::vector<std::string>
targetSizeKeywords(ppd_file_t* ppd)
{
    // Index 0 is always kTargetSizeNone, so the printer's sizes start at 1. A null ppd gives this
    // one entry only.
    std::vector<std::string> out{std::string(kTargetSizeNone)};
    if (!ppd)
        return out;
    // The filter takes index n (from 1) of every size but the custom one, which ends the list.
    for (int i = 0; i < ppd->num_sizes && std::string_view(ppd->sizes[i].name) != "Custom"; i++)
    {
        const ppd_size_t& size = ppd->sizes[i];
        // A PPD name without a PWG match is matched by its size converted from points to
        // hundredths of a millimetre: 612 points × 2540 / 72 = 21590, with 0.5 added to round.
        pwg_media_t* pwg = pwgMediaForPPD(size.name);
        if (!pwg)
            pwg = pwgMediaForSize(static_cast<int>(size.width * 2540.0f / 72.0f + 0.5f),
                                  static_cast<int>(size.length * 2540.0f / 72.0f + 0.5f));
        // Falls back to the PPD's own size name when no PWG name is found.
        out.push_back(pwg && pwg->pwg ? pwg->pwg : size.name);
    }
    return out;
}

std::string
deviceAddress(std::string_view uri)
{
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    std::string u(uri);
    // A URI that cannot be split gives an empty string.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, u.c_str(), scheme, sizeof(scheme), user, sizeof(user),
                        host, sizeof(host), &port, resource, sizeof(resource)) < HTTP_URI_STATUS_OK)
        return {};
    std::string_view s = scheme;
    // These schemes give an empty string rather than a host.
    if (s == "usb" || s == "file" || s == "dnssd")
        return {};
    // For other schemes only the host is returned, never the port or path.
    return host;
}

} // namespace norvi::printerapp
