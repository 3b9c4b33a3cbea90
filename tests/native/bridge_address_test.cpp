// The agent bridge must be reachable from this machine only: bound to 127.0.0.1,
// not to every address. Any other address of the loopback range reaches a socket
// bound to every address but not one bound to 127.0.0.1, so it tells the two apart
// without needing a network interface.
#include "websocket/ws_server.h"

#include <gtest/gtest.h>

#include <utility>

#include <boost/asio.hpp>

using namespace vorlane;
namespace net = boost::asio;
using net::ip::tcp;

namespace {

class SilentApp : public AppHandle {
public:
    Result<void> emit(const std::string&, const nlohmann::ordered_json&) override { return {}; }
};

boost::system::error_code connect_to(const char* address, std::uint16_t port) {
    net::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(net::ip::make_address(address), port), ec);
    return ec;
}

}  // namespace

TEST(BridgeAddress, OnlyTheIpv4LoopbackAddressAcceptsConnections) {
    BridgeServer server = start_websocket_server(WsBridge::create(), std::make_shared<SilentApp>(), 0);
    ASSERT_TRUE(server.listening());
    EXPECT_FALSE(connect_to("127.0.0.1", server.port()));
    EXPECT_TRUE(connect_to("127.0.0.2", server.port()));
    EXPECT_TRUE(connect_to("::1", server.port()));
    server.stop();
}
