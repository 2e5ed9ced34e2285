// Accounting records read back from the pipe: valid ones in order, hostile bytes skipped.
#include "status/core/Records.h"

#include <gtest/gtest.h>

#include "filter/Accounting.h"

namespace
{

using namespace norvi::status;

// Builds a record the way the filter writes it, with 10203000 as the client job id in the
// accounting string.
std::vector<std::uint8_t>
record(int jobId, std::string_view user, std::string_view queue = "Office",
       std::string_view title = "Report")
{
    std::string accounting = norvi::filter::accountingString(user, "10203000");
    norvi::filter::AccountingRecord r =
        norvi::filter::accountingRecord(accounting, jobId, queue, title, user);
    return {r.begin(), r.end()};
}

// Joins byte runs into one stream, in the given order.
std::vector<std::uint8_t>
cat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint8_t>
bytes(std::string_view s)
{
    return {s.begin(), s.end()};
}

TEST(Records, TheFiltersRecordReadsBackFieldByField)
{
    std::vector<std::uint8_t> r = record(42, "ann", "Office", "Q3 plan \xc3\xa9");
    AccountingEntry e;
    ASSERT_EQ(
        parseRecord(std::span<const std::uint8_t, kRecordSize>(r.data(), kRecordSize), "ann", e),
        RecordVerdict::Valid);
    EXPECT_EQ(e.jobId, 42);
    EXPECT_EQ(e.queue, "Office");
    EXPECT_EQ(e.title, "Q3 plan \xc3\xa9");
    EXPECT_EQ(e.user, "ann");
    EXPECT_EQ(e.clientJobId, "10203000");
    // The accounting string for ann reads back as 48 bytes.
    EXPECT_EQ(e.accounting.size(), 48u);

    // A long user name: cut to 38 in the accounting string, whole in the user field.
    std::string longUser(45, 'u');
    r = record(1, longUser);
    // The parser gets the whole 45-character name and still accepts a record whose accounting
    // string holds only its first 38 characters.
    EXPECT_EQ(
        parseRecord(std::span<const std::uint8_t, kRecordSize>(r.data(), kRecordSize), longUser, e),
        RecordVerdict::Valid);
}

TEST(Records, HostileBytesAreSkippedAndRecordsFoundAgain)
{
    std::vector<std::uint8_t> other = record(5, "bob");
    std::vector<std::uint8_t> badField = record(6, "ann");
    // The queue field is the 128 bytes from offset 68. Its last byte becomes 'x' and every NUL
    // becomes 'q', so no terminator is left.
    badField[68 + 127] = 'x'; // queue field without its NUL
    for (std::size_t i = 68; i < 68 + 128; ++i)
        badField[i] = badField[i] ? badField[i] : 'q';
    std::vector<std::uint8_t> control = record(7, "ann", "Off\x1bice");
    std::vector<std::uint8_t> negative = record(-3, "ann");
    std::vector<std::uint8_t> spoofed = record(8, "ann");
    spoofed[1] = 'b'; // the accounting string names someone else

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> input;
        std::vector<int> jobs; // valid records read, in order
        // Counts records of another user that were counted but not returned. The spoofed record is
        // rejected without adding to this count.
        std::size_t otherUser;
    } cases[] = {
        {"two records back to back", cat({record(1, "ann"), record(2, "ann")}), {1, 2}, 0},
        {"a short write before a record", cat({bytes("8short"), record(3, "ann")}), {3}, 0},
        {"garbage, then a record", cat({bytes(std::string(1000, '8')), record(4, "ann")}), {4}, 0},
        {"a record naming another user", cat({other, record(9, "ann")}), {9}, 1},
        {"a field without its NUL", cat({badField, record(10, "ann")}), {10}, 0},
        {"control characters in a field", cat({control, record(11, "ann")}), {11}, 0},
        {"a negative job id", cat({negative, record(12, "ann")}), {12}, 0},
        {"an accounting string of another name", cat({spoofed, record(13, "ann")}), {13}, 0},
        {"a long write: a record with a tail", cat({record(14, "ann"), bytes("tail")}), {14}, 0},
    };
    for (const Case& c : cases)
    {
        // Whole, and byte by byte: the same records either way.
        for (bool dribble : {false, true})
        {
            RecordStream stream("ann");
            std::vector<int> got;
            std::size_t otherUser = 0;
            auto take = [&](std::span<const std::uint8_t> piece) {
                RecordStream::Result r = stream.feed(piece);
                for (const AccountingEntry& e : r.entries)
                    got.push_back(e.jobId);
                otherUser += r.otherUser;
                // After each feed, fewer than one record's worth of bytes may stay buffered, so
                // whole records are consumed at once.
                EXPECT_LT(stream.pending(), kRecordSize) << c.name;
            };
            if (dribble)
                for (std::uint8_t b : c.input)
                    take(std::span<const std::uint8_t>(&b, 1));
            else
                take(c.input);
            EXPECT_EQ(got, c.jobs) << c.name << (dribble ? " (byte by byte)" : "");
            EXPECT_EQ(otherUser, c.otherUser) << c.name;
        }
    }
}

TEST(Records, HistoryKeepsTheNewest)
{
    // With a capacity of 3, five adds keep jobs 3, 4 and 5, oldest first.
    History h(3);
    for (int i = 1; i <= 5; ++i)
    {
        AccountingEntry e;
        e.jobId = i;
        h.add(e);
    }
    ASSERT_EQ(h.entries().size(), 3u);
    EXPECT_EQ(h.entries().front().jobId, 3);
    EXPECT_EQ(h.entries().back().jobId, 5);
}

} // namespace
