// Fuzz target: the vCard reader, the writer's round trip, and the address book's typed views.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/AddressBook.h"
#include "platform/VCard.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<norvi::vcard::Card> cards;
    norvi::vcard::ParseError error;
    if (norvi::vcard::parse(text, cards, error) != norvi::kStatusOk)
    {
        if (!cards.empty() || error.reason.empty())
            std::abort(); // a refusal leaves no cards and says why
        return 0;
    }

    for (const norvi::vcard::Card& card : cards)
    {
        if (norvi::addressbook::isGroupCard(card))
            (void)norvi::addressbook::groupFromCard(card);
        else
            (void)norvi::addressbook::personFromCard(card);
    }

    // What the writer produces reads back, and writing that again changes nothing.
    std::string written = norvi::vcard::serialize(cards);
    std::vector<norvi::vcard::Card> again;
    if (norvi::vcard::parse(written, again, error) != norvi::kStatusOk)
        std::abort();
    if (norvi::vcard::serialize(again) != written)
        std::abort();
    return 0;
}
