// Test helpers for SNMP: Get-Response messages with integer values, and a UDP responder of the
// test's own that answers requests with chosen datagrams (or stays silent).
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "pde-common/snmp/SNMPCodec.h"
#include "platform/FileUtil.h"
#include "troubleshooting/PrinterQueries.h"

namespace norvi::test
{

using Bytes = std::vector<std::uint8_t>;

// A Get-Response with integer values: built as a Set-Request whose PDU tag
// is then turned into 0xA2.
inline Bytes
response(const std::vector<std::int32_t>& values,
         std::int32_t requestId = troubleshooting::kSNMPRequestId,
         const std::vector<const char*>& oids = {troubleshooting::kJobAccountingOID})
{
    std::vector<const char*> list(oids);
    list.push_back(nullptr);
    std::vector<int> types(values.size(), norvi::snmp::kSNMPTagInteger);
    std::vector<const void*> pointers;
    std::vector<int> lengths(values.size(), 4);
    for (const std::int32_t& v : values)
        pointers.push_back(&v);
    Bytes m(norvi::snmp::kSNMPPacketSize);
    int n = norvi::snmp::SNMPBuildSetRequestMulti(m, "plinth", list.data(), types.data(),
                                                  pointers.data(), lengths.data(), requestId);
    EXPECT_GT(n, 0);
    m.resize(static_cast<std::size_t>(n));
    std::size_t at = (m[1] & 0x80) ? 2u + (m[1] & 0x7Fu) : 2u; // past the outer header
    at += 3;                                                   // version
    at += 2u + m[at + 1];                                      // community
    EXPECT_EQ(m[at], norvi::snmp::kSNMPTagSetRequest);
    m[at] = norvi::snmp::kSNMPTagGetResponse;
    return m;
}

//
// 'Responder' - A UDP agent on a loopback port (0: a free one) run on a thread: for each
// request it receives, `answer` gives the datagrams to send back (none: silent).
// With `fromOtherPort` the datagrams leave from a second socket.
//
class Responder
{
  public:
    using Answer = std::function<std::vector<Bytes>(int requestNumber, const Bytes& request)>;

    explicit Responder(Answer answer, bool fromOtherPort = false, std::uint16_t port = 0)
        : answer_(std::move(answer)), fromOtherPort_(fromOtherPort)
    {
        sock_ = bound(port);
        other_ = bound(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(sock_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t
    port() const
    {
        return port_;
    }
    int
    requests() const
    {
        return requests_;
    }
    Bytes
    lastRequest() const
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    static FileDescriptor
    bound(std::uint16_t port)
    {
        FileDescriptor s(::socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return s;
    }

    void
    run()
    {
        while (!stop_)
        {
            pollfd pfd{sock_.get(), POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            Bytes request(2048);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(sock_.get(), request.data(), request.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                continue;
            request.resize(static_cast<std::size_t>(n));
            {
                std::lock_guard lock(mutex_);
                last_ = request;
            }
            for (const Bytes& reply : answer_(requests_++, request))
                (void)::sendto(fromOtherPort_ ? other_.get() : sock_.get(), reply.data(),
                               reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    Answer answer_;
    bool fromOtherPort_;
    FileDescriptor sock_, other_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    Bytes last_;
};

} // namespace norvi::test
