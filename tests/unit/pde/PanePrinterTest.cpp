// The printer behind a pane: URL from the session's device URI, model number from the PPD,
// through the stand-in print session.
#include "pde-common/PDEUtilities.h"

#include <gtest/gtest.h>

#include "host/StandInSession.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;

std::string
modelPPD(const std::string& model)
{
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*Manufacturer: \"Norvi\"\n*ModelName: "
           "\"" +
           model + "\"\n";
}

host::StandInSession
sessionFor(const std::string& ppdPath, const std::string& deviceURI)
{
    return host::StandInSession({{"Office", ppdPath, deviceURI, false}}, 0);
}

TEST(PanePrinter, URLFromTheCurrentPrintersDeviceURI)
{
    test::ScopedEnv version("NORVI_HOST_VERSION", nullptr);
    test::TempDir dir;
    std::string ppd = dir.file("q.ppd");
    test::writeFile(ppd, modelPPD("Norvi C4820DN"));

    struct Case
    {
        const char* uri;
        std::optional<std::string> url;
    } cases[] = {
        {"socket://10.0.0.5:9100", "http://10.0.0.5"},
        {"ipp://printer.local/ipp/print", "http://printer.local"},
        {"usb://Norvi/C4820?serial=1", "http://Norvi"},
        {"file:///dev/null", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
    {
        host::StandInSession session = sessionFor(ppd, c.uri);
        EXPECT_EQ(pde::GetPrinterURL(&session), c.url) << c.uri;
    }

    // No session, no printer.
    EXPECT_EQ(pde::GetPrinterURL(nullptr), std::nullopt);
    host::StandInSession empty({}, 0);
    EXPECT_EQ(pde::GetPrinterURL(&empty), std::nullopt);

    // Hosts older than 0x1020 have no printer URL.
    test::ScopedEnv old("NORVI_HOST_VERSION", "0x1010");
    host::StandInSession session = sessionFor(ppd, "socket://10.0.0.5");
    EXPECT_EQ(pde::GetPrinterURL(&session), std::nullopt);
}

// The printer's address named by the administrator comes before the device URI and is used as
// it is: the queue option first, then the PPD's NRVPrinterURI attribute.  A device URI that is a
// print server's queue on a port where nothing answers gives no printer at all (and nothing is
// sent to that server's web port).
TEST(PanePrinter, NamedPrinterComesFirst)
{
    test::ScopedEnv version("NORVI_HOST_VERSION", nullptr);
    test::TempDir dir;
    std::string plain = dir.file("plain.ppd");
    test::writeFile(plain, modelPPD("Norvi C4820DN"));
    std::string named = dir.file("named.ppd");
    test::writeFile(named,
                    modelPPD("Norvi C4820DN") + "*NRVPrinterURI: \"socket://10.0.0.9:9100\"\n");
    const char* server = "ipp://127.0.0.1:9/printers/norvi";

    struct Case
    {
        const char* name;
        std::string ppd;
        std::string queueOption; // the queue's named printer URI
        std::string uri;         // what printerAddressSource gives
        bool named;
        std::optional<std::string> url;
    } cases[] = {
        {"device URI of a silent server", plain, "", server, false, std::nullopt},
        {"PPD attribute", named, "", "socket://10.0.0.9:9100", true, "http://10.0.0.9"},
        {"queue option before the PPD", named, "socket://10.0.0.7", "socket://10.0.0.7", true,
         "http://10.0.0.7"},
        {"a named print server queue is not followed", plain, "ipp://10.0.0.8/printers/q",
         "ipp://10.0.0.8/printers/q", true, "http://10.0.0.8"},
    };
    for (const Case& c : cases)
    {
        host::PrinterSpec spec{"Office", c.ppd, server, true};
        spec.printerURI = c.queueOption;
        host::StandInSession session({spec}, 0);
        pde::PrinterAddressSource source = pde::printerAddressSource(&session);
        EXPECT_EQ(source.uri, c.uri) << c.name;
        EXPECT_EQ(source.named, c.named) << c.name;
        EXPECT_EQ(pde::GetPrinterURL(&session), c.url) << c.name;
    }
}

struct ModelContext // the first field of every pane context is the queue's PPD
{
    pde::PPDFile ppd;
};

TEST(PanePrinter, ModelNumberFromThePaneContextsOrTheSessionsPPD)
{
    test::TempDir dir;
    struct Case
    {
        const char* model;
        const char* number;
    } cases[] = {
        {"Norvi C4820DN", "4820"},
        {"Norvi 12 Pro 34", "12 Pro 34"},
        {"Norvi Office", "0000"},
    };
    for (const Case& c : cases)
    {
        std::string path = dir.file("m.ppd");
        test::writeFile(path, modelPPD(c.model));
        host::StandInSession session = sessionFor(path, "socket://10.0.0.5");
        EXPECT_EQ(pde::MyGetPrinterCupsModelNumber(static_cast<host::PMPrintSession>(&session)),
                  c.number)
            << c.model;

        ModelContext context{pde::PPDFile(ppdOpenFile(path.c_str()))};
        ASSERT_TRUE(context.ppd);
        EXPECT_EQ(pde::MyGetPrinterCupsModelNumber(&context), c.number) << c.model;
    }

    // Nothing to read: "0000".
    ModelContext closed;
    EXPECT_EQ(pde::MyGetPrinterCupsModelNumber(&closed), "0000");
    EXPECT_EQ(pde::MyGetPrinterCupsModelNumber(static_cast<host::PMPrintSession>(nullptr)), "0000");
    host::StandInSession missing = sessionFor(dir.file("absent.ppd"), "socket://10.0.0.5");
    EXPECT_EQ(pde::MyGetPrinterCupsModelNumber(static_cast<host::PMPrintSession>(&missing)),
              "0000");
}

} // namespace
