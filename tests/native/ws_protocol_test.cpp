/*
 * Pins down how the text of a WebSocket message becomes a request and how a response becomes text.
 * read_request yields either one of three request kinds or a fault that says what was wrong and
 * where reading stopped; invalid_request turns such a fault into an error response, and
 * write_response turns a response into compact JSON, or into nothing when the document cannot be
 * encoded. The tests are mostly tables of exact texts, so a change in wording, column counting or
 * key order shows up as a failure. They share no state and can run in any order.
 */
#include "websocket/ws_protocol.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace vorlane;

namespace {

// Names the variant's alternative for the tables below. Execute_command is the fallthrough, so a
// further request kind would be reported under that name until it gets its own test here.
std::string kind_of(const WsRequest& request) {
    if (std::holds_alternative<ws_request::GetDocument>(request)) return "get_document";
    if (std::holds_alternative<ws_request::Ping>(request)) return "ping";
    return "execute_command";
}

// The common tail of the unknown-variant faults. The position follows it, so each case adds its
// own line and column.
const std::string kUnknown = ", expected one of `get_document`, `execute_command`, `ping`";

}  // namespace

TEST(WsProtocol, ReadsTheThreeRequestsInBothForms) {
    struct Case {
        std::string text;
        std::string kind;
        // Left as null where the request carries no command. It is compared only when the kind is
        // execute_command, where null is also a valid command.
        json command;  // for execute_command
    };
    const std::vector<Case> cases = {
        {R"({"type":"ping"})", "ping", nullptr},
        {R"({"type":"ping","id":7})", "ping", nullptr},
        {"{\"type\":\"ping\"}\n", "ping", nullptr},
        {" \t\r\n{ \"type\" : \"get_document\" } ", "get_document", nullptr},
        {R"({"type":"get_document","command":1})", "get_document", nullptr},
        {R"(["ping"])", "ping", nullptr},
        {R"(["get_document"])", "get_document", nullptr},
        {R"({"command":{"type":"scene.remove","sceneId":"x"},"type":"execute_command"})", "execute_command",
         json{{"type", "scene.remove"}, {"sceneId", "x"}}},
        {R"({"type":"execute_command","command":null})", "execute_command", nullptr},
        {R"({"type":"execute_command","command":[1,-2,3.5,"\u00e9\ud83d\ude00",true],"extra":{}})", "execute_command",
         json::array({1, -2, 3.5, "\xc3\xa9\xf0\x9f\x98\x80", true})},
        {R"(["execute_command",{"b":1,"a":2}])", "execute_command", json{{"a", 2}, {"b", 1}}},
        {R"({"type":"\u0070ing"})", "ping", nullptr},
    };
    for (const auto& c : cases) {
        auto reading = read_request(c.text);
        // The streamed text is evaluated only on failure, so error() is not asked of a good
        // reading. The test must stop here on a fault because the lines below use value().
        ASSERT_TRUE(reading.ok()) << c.text << " -> " << reading.error();
        EXPECT_EQ(kind_of(reading.value()), c.kind) << c.text;
        if (c.kind == "execute_command") {
            // std::get throws if the request holds another alternative, which ends the test at
            // this case.
            EXPECT_EQ(std::get<ws_request::ExecuteCommand>(reading.value()).command, c.command) << c.text;
        }
    }
}

TEST(WsProtocol, FaultsAreDescribedWithWhereReadingStopped) {
    struct Case {
        std::string text;
        // The whole message, position included. Columns count the bytes read on the current line:
        // in {"type":"Ping"} the value's closing quote is byte 14, so the fault is at column 14.
        // Faults about a nested array or object point one byte earlier, before the bracket: column
        // 8 where the bracket is byte 9.
        std::string fault;
    };
    // A line break starts the next line at column 0, which is where a raw newline inside a string
    // is reported. At the end of the input the column is the length read, so {"type": stops at
    // column 8. Texts with a NUL byte are built with an explicit length, since a plain literal
    // would end at the NUL and the case would test something shorter. A byte order mark is not
    // skipped: it fails at column 1.
    const std::vector<Case> cases = {
        // the tag
        {R"({"type":"Ping"})", "unknown variant `Ping`" + kUnknown + " at line 1 column 14"},
        {R"({"type":"PING"})", "unknown variant `PING`" + kUnknown + " at line 1 column 14"},
        {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
        {R"({"type":-1.5})", "invalid type: floating point `-1.5`, expected variant identifier at line 1 column 12"},
        {R"({"type":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
        {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier at line 1 column 12"},
        {R"({"type":["ping"]})", "invalid type: sequence, expected variant identifier at line 1 column 8"},
        {R"({"type":{"a":1}})", "invalid type: map, expected variant identifier at line 1 column 8"},
        {R"({"id":1})", "missing field `type` at line 1 column 8"},
        {R"({"type":"get_document","type":"ping"})", "duplicate field `type` at line 1 column 29"},
        // the command
        {R"({"type":"execute_command"})", "missing field `command` at line 1 column 26"},
        {R"({"type":"execute_command","command":1,"command":2})",
         "duplicate field `command` at line 1 column 50"},
        // not a record
        {R"("ping")", "invalid type: string \"ping\", expected internally tagged enum WsRequest at line 1 column 6"},
        {"42", "invalid type: integer `42`, expected internally tagged enum WsRequest at line 1 column 2"},
        {"null", "invalid type: null, expected internally tagged enum WsRequest at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected internally tagged enum WsRequest at line 1 column 4"},
        {"1.5", "invalid type: floating point `1.5`, expected internally tagged enum WsRequest at line 1 column 3"},
        // the array form
        {"[]", "missing field `type` at line 1 column 2"},
        {R"(["ping",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 10"},
        {R"(["execute_command"])",
         "invalid length 0, expected struct variant WsRequest::ExecuteCommand with 1 element at line 1 column 19"},
        {R"(["execute_command",1,2])", "invalid length 2, expected 1 element in sequence at line 1 column 23"},
        {"[5]", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
        {R"([{"type":"ping"}])", "invalid type: map, expected variant identifier at line 1 column 1"},
        // syntax
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"not json", "expected ident at line 1 column 2"},
        {R"({"type":)", "EOF while parsing a value at line 1 column 8"},
        {R"({"type":"ping")", "EOF while parsing an object at line 1 column 14"},
        {R"({"type":"ping",})", "trailing comma at line 1 column 16"},
        {R"({"type" "ping"})", "expected `:` at line 1 column 9"},
        {R"({type:"ping"})", "key must be a string at line 1 column 2"},
        {R"({"type":"ping"} {"type":"ping"})", "trailing characters at line 1 column 17"},
        {R"({"type":"execute_command","command":01})", "invalid number at line 1 column 38"},
        {R"({"type":"execute_command","command":1e400})", "number out of range at line 1 column 41"},
        {R"({"type":"execute_command","command":"\x"})", "invalid escape at line 1 column 39"},
        {R"({"type":"execute_command","command":"\ud800"})", "unexpected end of hex escape at line 1 column 44"},
        {"{\"type\":\"execute_command\",\"command\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{\n  \"type\": \"Ping\"\n}", "unknown variant `Ping`" + kUnknown + " at line 2 column 16"},
        // syntax: what was expected where reading stopped
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"type":"ping",)", "EOF while parsing a value at line 1 column 15"},
        {R"(["ping")", "EOF while parsing a list at line 1 column 7"},
        {R"(["ping" 1])", "expected `,` or `]` at line 1 column 9"},
        {R"({"type":"ping" "x":1})", "expected `,` or `}` at line 1 column 16"},
        {R"(["ping",])", "trailing comma at line 1 column 9"},
        {R"({"type":"execute_command","command":[1,2}})", "expected `,` or `]` at line 1 column 41"},
        {R"({"type":"execute_command","command":,})", "expected value at line 1 column 37"},
        {std::string("{\"type\":\"ping\",\0}", 17), "key must be a string at line 1 column 16"},
        {std::string("{\"type\":\"ping\"}\0{}", 18), "trailing characters at line 1 column 16"},
        {"\xEF\xBB\xBF{\"type\":\"ping\"}", "expected value at line 1 column 1"},
        // syntax: inside a value
        {R"({"type":"execute_command","command":tru})", "expected ident at line 1 column 40"},
        {R"({"type":"execute_command","command":nul)", "EOF while parsing a value at line 1 column 39"},
        {R"({"type":"execute_command","command":1.})", "invalid number at line 1 column 39"},
        {R"({"type":"execute_command","command":-01})", "invalid number at line 1 column 39"},
        {R"({"type":"execute_command","command":"abc)", "EOF while parsing a string at line 1 column 40"},
        {R"({"type":"execute_command","command":"\u12G4"})", "invalid escape at line 1 column 42"},
        {R"({"type":"execute_command","command":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 43"},
        {R"({"type":"execute_command","command":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 49"},
        {R"({"type":"execute_command","command":"\ud800\n"})", "unexpected end of hex escape at line 1 column 44"},
        // Text messages are UTF-8 (the WebSocket layer refuses others); a direct caller's stray byte is a fault.
        {"{\"type\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
    };
    for (const auto& c : cases) {
        auto reading = read_request(c.text);
        // A text that is accepted ends the test here, before error() is asked of a reading that
        // has none.
        ASSERT_FALSE(reading.ok()) << c.text;
        EXPECT_EQ(reading.error(), c.fault) << c.text;
    }
}

TEST(WsProtocol, NestingIsLimitedTo127Levels) {
    const std::string prefix = R"({"type":"execute_command","command":)";
    // Opens and closes the given number of arrays inside the request, so nested(2) has [[]] as its
    // command. The text stays valid JSON, which leaves the depth as the only possible reason for a
    // refusal.
    auto nested = [&](int arrays) { return prefix + std::string(arrays, '[') + std::string(arrays, ']') + "}"; };
    // The request object is the first level, so 126 arrays inside it are the most.
    EXPECT_TRUE(read_request(nested(126)).ok());
    auto deeper = read_request(nested(127));
    ASSERT_FALSE(deeper.ok());
    // Reading stops at the bracket that goes one level too deep. The prefix is 36 bytes long and
    // the 127th array opens 127 bytes after it, so the column is 163.
    EXPECT_EQ(deeper.error(), "recursion limit exceeded at line 1 column " + std::to_string(prefix.size() + 127));
}

TEST(WsProtocol, NumbersKeepTheirKind) {
    // The values sit on the edges of the number types: the largest unsigned and the smallest
    // signed 64-bit integers, one past the largest, a negative zero, and a fraction too small for
    // a double.
    auto reading = read_request(
        R"({"type":"execute_command","command":[0,-0,18446744073709551615,-9223372036854775808,18446744073709551616,1.0,0.1,1e-400,-3]})");
    ASSERT_TRUE(reading.ok()) << reading.error();
    // A reference into reading, which has to stay alive for the checks that follow.
    const json& command = std::get<ws_request::ExecuteCommand>(reading.value()).command;
    // Writing the values out shows their kind as well as their size. -0 becomes the floating point
    // -0.0, since an integer cannot keep the sign; 18446744073709551616 no longer fits 64 bits and
    // becomes a rounded double; 1.0 does not shrink to 1. 1e-400 quietly becomes 0.0, whereas
    // 1e400 in the table of faults is refused as out of range.
    EXPECT_EQ(command.dump(),
              "[0,-0.0,18446744073709551615,-9223372036854775808,1.8446744073709552e+19,1.0,0.1,0.0,-3]");
    // The digits alone do not prove the kind. is_number_integer holds for signed and unsigned
    // values alike, so the unsigned one is asked for by its narrower test.
    EXPECT_TRUE(command[2].is_number_unsigned());
    EXPECT_TRUE(command[3].is_number_integer());
    EXPECT_TRUE(command[4].is_number_float());
}

TEST(WsProtocol, WritesEachMessageCompactlyWithTypeFirst) {
    // The keys are given out of order on purpose: the expected texts have canvas, id, name,
    // because the document is written with sorted keys.
    auto document = std::make_shared<const MirrorDocument>(json::parse(R"({"name":"A \"b\"","id":"x","canvas":{"width":1,"height":2.5}})"));
    struct Case {
        WsResponse response;
        std::string text;
    };
    // The outer members are not sorted: "type" leads even where "document" or "error" would come
    // first in the alphabet. A missing error text is written as null and not left out. Document
    // and DocumentChanged share one document through the pointer, and only their type differs in
    // the output.
    const std::vector<Case> cases = {
        {ws_response::Pong{}, R"({"type":"pong"})"},
        {ws_response::CommandResult{true, std::nullopt}, R"({"type":"command_result","success":true,"error":null})"},
        {ws_response::CommandResult{false, "Failed to emit command: \"gone\"\n"},
         R"({"type":"command_result","success":false,"error":"Failed to emit command: \"gone\"\n"})"},
        {ws_response::Error{"Invalid request: x\t"}, R"({"type":"error","message":"Invalid request: x\t"})"},
        {ws_response::Document{document},
         R"({"type":"document","document":{"canvas":{"height":2.5,"width":1},"id":"x","name":"A \"b\""}})"},
        {ws_response::DocumentChanged{document},
         R"({"type":"document_changed","document":{"canvas":{"height":2.5,"width":1},"id":"x","name":"A \"b\""}})"},
        {invalid_request("expected value at line 1 column 1"),
         R"({"type":"error","message":"Invalid request: expected value at line 1 column 1"})"},
    };
    for (const auto& c : cases) {
        // write_response returns an optional, so this comparison also fails when there is no text
        // at all.
        EXPECT_EQ(write_response(c.response), c.text);
    }
}

TEST(WsProtocol, ADocumentThatIsNotUtf8CannotBeWritten) {
    // The JSON value accepts any bytes when it is built. The fault appears only when it is written
    // out, as 0xFF and 0xFE cannot occur in UTF-8.
    auto document = std::make_shared<const MirrorDocument>(json{{"name", "\xff\xfe"}});
    // The failure comes back as an empty optional and not as an exception, so a caller has to
    // check for it before sending.
    EXPECT_EQ(write_response(ws_response::Document{document}), std::nullopt);
    EXPECT_EQ(write_response(ws_response::DocumentChanged{document}), std::nullopt);
}
