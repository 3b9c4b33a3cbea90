#pragma once
// The bridge's wire format: what an agent client sends (WsRequest) and everything
// the bridge sends back (WsResponse), one JSON value per WebSocket text message.
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorlane {

// A document as the mirror holds it: only its JSON text, written once when the
// push arrives (compact, members sorted by key). Neither a parsed copy nor a
// second writing is kept: every reply and broadcast carries this one text, so
// a push costs one document's worth of memory however many connections send it.
class MirrorDocument {
public:
    explicit MirrorDocument(const nlohmann::json& value);
    // Empty when the value holds text that is not UTF-8 (it cannot be written).
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

using SharedDocument = std::shared_ptr<const MirrorDocument>;

namespace ws_request {
struct GetDocument {};
struct ExecuteCommand {
    nlohmann::json command;  // any JSON value, passed on to the page unexamined
};
struct Ping {};
}  // namespace ws_request

using WsRequest = std::variant<ws_request::GetDocument, ws_request::ExecuteCommand, ws_request::Ping>;

namespace ws_response {
struct Document {
    SharedDocument document;
};
struct CommandResult {
    bool success = true;
    std::optional<std::string> error;
};
struct DocumentChanged {
    SharedDocument document;
};
struct Pong {};
struct Error {
    std::string message;
};
}  // namespace ws_response

using WsResponse = std::variant<ws_response::Document, ws_response::CommandResult, ws_response::DocumentChanged,
                                ws_response::Pong, ws_response::Error>;

// One request read from a message's text, or the reader's description of why it is
// not one ("missing field `type` at line 1 column 2").
Result<WsRequest> read_request(std::string_view text);

// Compact JSON with "type" first; documents are written from their parsed form
// (members sorted by key). Empty when the message cannot be written (a document
// holding text that is not UTF-8): such a message is not sent.
std::optional<std::string> write_response(const WsResponse& response);

// The reply to a text message that is not a request.
WsResponse invalid_request(const std::string& fault);

}  // namespace vorlane
