// The call reader: the same result as the ordinary JSON parse for every text
// (malformed ones refused alike), with "write_frame"'s byte list as bytes, and the
// same "write_frame" answers through the real dispatch as before.
#include "app/commands.h"
#include "core/call_text.h"
#include "core/dispatch.h"

#include "export_test_support.h"

#include <random>

using namespace vorlane;
using export_test::Answer;
using export_test::call;
using export_test::read_file;
using nlohmann::json;

namespace {

// Parses without exceptions: malformed text comes back as a discarded value, which callers test
// with is_discarded() before they look inside.
json ordinary(const std::string& text) { return json::parse(text, nullptr, false); }

// The reader's result with a binary byte list turned back into the list of numbers
// the ordinary parse gives.
json as_list(json message) {
    // The checks run from the outside in, because indexing "args" on a list or a discarded value
    // would throw. Anything that isn't a call with an object of arguments passes through
    // unchanged.
    if (message.is_object() && message.contains("args") && message["args"].is_object()) {
        json& args = message["args"];
        for (auto& [key, value] : args.items()) {
            if (value.is_binary()) {
                // Held as a plain vector on purpose: json built from a std::vector of bytes is a
                // list of numbers, while json built from the library's own binary type would be
                // binary again. Bytes 1 and 255 become [1,255]. The new list is complete before
                // the assignment releases the bytes it was read from.
                const std::vector<std::uint8_t>& bytes = value.get_binary();
                value = json(bytes);
            }
        }
    }
    return message;
}

// Tells which way a text was read: true only where args.data arrived as bytes. A refused text
// gives false, as a discarded value is not an object.
bool has_binary_data(const json& message) {
    return message.is_object() && message.contains("args") && message["args"].is_object() &&
           message["args"].contains("data") && message["args"]["data"].is_binary();
}

// Compares the reader with the ordinary parse on one text.
::testing::AssertionResult same_as_ordinary(const std::string& text) {
    // The refusals are compared first, since two discarded values do not compare equal and a text
    // refused by both would otherwise count as a mismatch. In the message the reader's flag comes
    // first, so "refused 1 vs 0" means that only the reader refused the text.
    const json fast = parse_call_text(text), slow = ordinary(text);
    if (fast.is_discarded() != slow.is_discarded()) {
        return ::testing::AssertionFailure() << "refused " << fast.is_discarded() << " vs " << slow.is_discarded();
    }
    // Bytes and a list of numbers are different json types and would differ even with the same
    // contents, so the reader's side is turned into a list first. as_list works on its own copy.
    if (!fast.is_discarded() && as_list(fast) != slow) {
        return ::testing::AssertionFailure() << as_list(fast).dump() << " vs " << slow.dump();
    }
    return ::testing::AssertionSuccess();
}

// One text for both parsers. The text may be malformed; its `bytes` is then false, because a
// refused text holds no data at all.
struct Case {
    const char* name;
    std::string text;
    bool bytes;  // whether "data" arrives as bytes
};

// Stops right after the "data" colon, so a case adds the value and then two closing braces, one
// for the arguments and one for the call: kHead + "[1,2]}}" is complete, kHead + "[1,2]}" is the
// unclosed case.
const std::string kHead = R"({"key":"k1","command":"write_frame","args":{"path":"/tmp/x/f.png","data":)";

// The flag in each row is about the route, not about validity: false covers both refused texts and
// accepted ones whose data stays as it was written. With a repeated member the ordinary parse
// keeps the last value, so "data twice" must read as [2,3], and as a list. The order of members
// does not matter: arguments standing before the command still give bytes.
std::vector<Case> cases() {
    return {
        // The fast path.
        {"plain byte list", kHead + "[137,80,78,71,0,255,10,9,100,199]}}", true},
        {"empty list", kHead + "[]}}", true},
        {"spaced list", kHead + "[ 1 ,\n2\t,\r3 ] } }", true},
        {"spaced everywhere", " {\n\"command\" : \"write_frame\" ,\"args\" : { \"data\" : [ 0 ] , \"path\" : \"p\" } } ",
         true},
        {"args before command", R"({"args":{"data":[5,6],"path":"p"},"key":"k","command":"write_frame"})", true},
        {"other values around", R"({"key":{"a":[1,"]}",{"b":null}]},"command":"write_frame","args":{"n":[1,2],)"
                                R"("s":"a\"b\\","data":[7],"t":true,"f":-1.5e3}})",
         true},
        // Lists that are not plain bytes stay lists, for the argument reader to refuse.
        {"256", kHead + "[1,256]}}", false},
        {"1000", kHead + "[1000]}}", false},
        {"fraction", kHead + "[1.5]}}", false},
        {"1.0", kHead + "[1.0]}}", false},
        {"exponent", kHead + "[1e2]}}", false},
        {"negative", kHead + "[-1]}}", false},
        {"minus zero", kHead + "[-0]}}", false},
        {"string", kHead + R"(["7"]}})", false},
        {"nested", kHead + "[[1]]}}", false},
        {"null inside", kHead + "[1,null]}}", false},
        {"not a list", kHead + R"("AAEC"}})", false},
        // Only "write_frame"'s data: other commands and keys see lists of numbers.
        {"other command", R"({"key":"k","command":"ws_update_document","args":{"data":[1,2,3],"doc":[[0,255]]}})",
         false},
        {"other key", R"({"key":"k","command":"write_frame","args":{"path":"p","bytes":[1,2]}})", false},
        {"top-level data", R"({"key":"k","command":"write_frame","data":[1,2],"args":{"path":"p"}})", false},
        {"escaped command", R"({"command":"write\u005fframe","args":{"data":[1,2]}})", false},
        {"escaped key", R"({"command":"write_frame","args":{"d\u0061ta":[1,2]}})", false},
        {"data twice", R"({"command":"write_frame","args":{"data":[1],"data":[2,3]}})", false},
        {"args twice", R"({"command":"write_frame","args":{"data":[1]},"args":{"data":[2]}})", false},
        {"command twice", R"({"command":"x","command":"write_frame","args":{"data":[1]}})", false},
        {"command not a string", R"({"command":5,"args":{"data":[1]}})", false},
        {"args not an object", R"({"command":"write_frame","args":[1,2]})", false},
        // Other values of every form, as the ordinary parse reads them.
        {"strings", R"({"command":"ws_update_document","args":{"s":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 é 中"}})",
         false},
        {"numbers",
         R"({"command":"x","args":{"n":[0,-0,1,-1,0.5,-0.0,1e3,1E+3,1e-3,2.5E-2,18446744073709551615,)"
         R"(18446744073709551616,-9223372036854775808,-9223372036854775809,1e-400,123456789012345678901234567890]}})",
         false},
        {"numbers beside bytes", kHead + R"([1],"n":[-0.0,1e-400,18446744073709551616]}})", true},
        {"no args", R"({"key":"k","command":"write_frame"})", false},
        {"empty args", R"({"key":"k","command":"write_frame","args":{}})", false},
        {"empty object", "{}", false},
        // Malformed texts: refused alike.
        {"empty text", "", false},
        {"only space", " \n", false},
        {"unclosed", kHead + "[1,2]}", false},
        {"unclosed list", kHead + "[1,2", false},
        {"trailing comma in list", kHead + "[1,2,]}}", false},
        {"leading comma in list", kHead + "[,1]}}", false},
        {"double comma", kHead + "[1,,2]}}", false},
        {"leading zero", kHead + "[01]}}", false},
        {"double zero", kHead + "[00]}}", false},
        {"missing comma in list", kHead + "[1 2]}}", false},
        {"trailing comma in args", kHead + "[1,2],}}", false},
        {"missing comma between members", R"({"command":"write_frame" "args":{"data":[1]}})", false},
        {"missing colon", R"({"command":"write_frame","args":{"data" [1]}})", false},
        {"trailing text", kHead + "[1,2]}} x", false},
        {"two values", kHead + "[1,2]}}{}", false},
        {"overflowing number elsewhere", kHead + "[1,2],\"n\":1e400}}", false},
        {"control character in a string", "{\"command\":\"write_frame\",\"args\":{\"path\":\"a\tb\",\"data\":[1]}}",
         false},
        {"invalid UTF-8 in a string", "{\"command\":\"write_frame\",\"args\":{\"path\":\"\xff\",\"data\":[1]}}", false},
        {"bad escape", R"({"command":"write_frame","args":{"path":"\x","data":[1]}})", false},
        {"lone backslash at the end", R"({"command":"write_frame","args":{"path":"\)", false},
        {"top-level list", "[1,2,3]", false},
        {"single quotes", "{'command':'write_frame','args':{'data':[1]}}", false},
        {"comment", kHead + "[1]/* x */}}", false},
    };
}

}  // namespace

// Two separate demands on each text. Equality alone would also hold for a reader that never
// produced bytes, so the second check pins down which texts take the fast path and which must not.
TEST(CallText, ReadsEveryTextAsTheOrdinaryParse) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_as_ordinary(c.text));
        EXPECT_EQ(has_binary_data(parse_call_text(c.text)), c.bytes);
    }
}

// Looks at the bytes themselves, without the conversion to a list that the comparison above goes
// through. The ASSERT has to come first, because get_binary() throws on a value that is not
// binary.
TEST(CallText, ByteListBecomesItsBytes) {
    const json message = parse_call_text(kHead + "[137,80,78,71,0,255,10]}}");
    ASSERT_TRUE(has_binary_data(message));
    EXPECT_EQ(message["args"]["data"].get_binary(), (std::vector<std::uint8_t>{137, 80, 78, 71, 0, 255, 10}));
    EXPECT_EQ(message["args"]["path"], "/tmp/x/f.png");
    EXPECT_EQ(message["key"], "k1");
}

// Random edits of a call's text near its byte list (where the reader does its own
// reading) must still be read, or refused, exactly as the ordinary parse does.
TEST(CallText, EditedTextsAreReadAsTheOrdinaryParse) {
    // Three layouts that are read as bytes before any edit: a compact one, a spaced one with the
    // arguments ahead of the command, and one where a string that looks like a list and a key
    // holding a backslash surround the data.
    const std::vector<std::string> bases = {
        kHead + "[137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,255,1,99]}}",
        R"({ "args" : { "data" : [ 0 , 9 , 10 , 99 , 100 , 255 ] , "path" : "p" } , "command" : "write_frame" })",
        R"({"command":"write_frame","args":{"s":"[1,\"2\"]","data":[250,251,252]},"key":"\\"})",
    };
    // Mostly characters with a meaning in JSON, so that an edit tends to land on a rule: a digit
    // can turn 255 into 2551 or 0 into 01, a comma can leave an empty place, and a quote or
    // backslash can shift where a string ends.
    const std::string alphabet = "0123456789,[]{}\":. \n-+eE\\a";
    // The fixed seed gives the same texts on each run, so a failure can be repeated. The standard
    // fixes this generator's sequence, and plain remainders are used because the library's
    // distributions may differ between implementations.
    std::mt19937 random(5);
    int fast = 0;
    for (const std::string& base : bases) {
        for (int i = 0; i < 4000; ++i) {
            // Each round starts from the untouched base, so a text is at most two edits away from
            // a valid call.
            std::string text = base;
            const int edits = 1 + static_cast<int>(random() % 2);
            for (int e = 0; e < edits; ++e) {
                // Drawn anew for each edit, as the one before may have changed the length. The
                // extra position is the end of the text: an insertion there appends, while
                // replacing or erasing has no character to work on and is skipped.
                const std::size_t at = random() % (text.size() + 1);
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                    case 0: if (at < text.size()) text[at] = c; break;
                    case 1: if (at < text.size()) text.erase(at, 1); break;
                    default: text.insert(at, 1, c); break;
                }
            }
            // Stops the whole test at the first difference and prints the edited text, which is
            // all that is needed to repeat it.
            ASSERT_TRUE(same_as_ordinary(text)) << text;
            // Adds one for each edited text that still gave bytes.
            fast += has_binary_data(parse_call_text(text));
        }
    }
    EXPECT_GT(fast, 0);  // the edits did reach the fast path too
}

// "write_frame" answers the same whichever way its call was read.
TEST(CallText, WriteFrameAnswersAsBefore) {
    const CommandTable table = program_commands();
    ManagedState state;
    // The rows write into this directory, so the test ends here if it could not be made.
    const Answer created = call(table, "create_temp_dir", json::object(), state);
    ASSERT_TRUE(created.ok) << created.error;
    const std::string dir = created.value.get<std::string>();

    // `data` is JSON source, pasted into the call as it stands. `content` is what the file must
    // hold, and is looked at only when the command succeeds.
    struct Row {
        const char* data;
        bool ok;
        std::string error;
        std::string content;
    };
    const std::string prefix = "invalid args `data` for command `write_frame`: ";
    // The first content is given with its length because it starts with a zero byte, at which a
    // plain literal would end as an empty string. The refusals name the first bad item, so [1,256]
    // complains of 256.
    const std::vector<Row> rows = {
        {"[0,255]", true, "", std::string("\x00\xff", 2)},
        {"[104, 105 ,10]", true, "", "hi\n"},
        {"[]", true, "", ""},
        {"[1,256]", false, prefix + "invalid value: integer `256`, expected u8 (0 to 255)", ""},
        {"[1.5]", false, prefix + "invalid type: floating point `1.5`, expected u8", ""},
        {"[-1]", false, prefix + "invalid value: integer `-1`, expected u8 (0 to 255)", ""},
        {R"(["7"])", false, prefix + R"(invalid type: string "7", expected u8)", ""},
        {R"("AAEC")", false, prefix + R"(invalid type: string "AAEC", expected a sequence)", ""},
        {"null", false, prefix + "invalid type: null, expected a sequence", ""},
    };
    // Numbers the files, frame_1.png onwards, so that a row cannot pass on what an earlier row
    // wrote.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data);
        const std::string path = dir + "/frame_" + std::to_string(++n) + ".png";
        // The path goes in unescaped, so it must hold no quote or backslash.
        const std::string text =
            R"({"key":"k","command":"write_frame","args":{"path":")" + path + R"(","data":)" + row.data + "}}";
        std::vector<Answer> answers;
        // The order matters below: answers[0] comes from the reader and answers[1] from the
        // ordinary parse. Both write to the same path, and the file is checked after each call,
        // before the next one can replace it.
        for (const json& message : {parse_call_text(text), ordinary(text)}) {
            ASSERT_FALSE(message.is_discarded());
            answers.push_back(call(table, message["command"].get<std::string>(), message["args"], state));
            if (answers.back().ok) {
                EXPECT_EQ(read_file(path), row.content);
            }
        }
        EXPECT_EQ(answers[0].ok, row.ok);
        EXPECT_EQ(answers[0].error, row.error);
        // The second answer is held against the first, which was just checked against the row, so
        // both must match the expected text.
        EXPECT_EQ(answers[1].ok, answers[0].ok);
        EXPECT_EQ(answers[1].error, answers[0].error);
    }
    // The same refusals for a missing list, read either way.
    const std::string missing = R"({"command":"write_frame","args":{"path":")" + dir + R"(/f.png"}})";
    // A missing list has its own message, unlike the null in the rows above, which is present but
    // of the wrong type.
    EXPECT_EQ(call(table, "write_frame", parse_call_text(missing)["args"], state).error,
              "invalid args `data` for command `write_frame`: command write_frame missing required key data");
    // Comes last, as the calls above work with paths inside this directory.
    EXPECT_TRUE(call(table, "cleanup_temp_dir", {{"path", dir}}, state).ok);
}

// The head is read from the call's first members only; the arguments are read
// later, where the command runs, and a text malformed after the head fails there.
TEST(CallText, TheHeadIsReadWithoutTheArguments) {
    // An empty `head` means that the head must be refused; `arguments` is then not looked at.
    struct Case {
        std::string name;
        std::string text;
        std::optional<CallHead> head;
        std::string arguments;  // what reading the arguments gives: JSON text, or the failure
    };
    // The malformed row shows the split: its text breaks off inside the arguments, yet key and
    // command are still found, and only reading the arguments fails. A call without arguments
    // reads as an empty object. A key and command inside "args" do not count as the call's own.
    const std::vector<Case> cases = {
        {"as the bridge writes it", R"({"key":"k","command":"ws_update_document","args":{"document":{"n":1}}})",
         CallHead{"k", "ws_update_document"}, R"({"document":{"n":1}})"},
        {"members in another order", R"({"args":{"a":[1,{"key":"x"}]},"command":"c","key":"k"})", CallHead{"k", "c"},
         R"({"a":[1,{"key":"x"}]})"},
        {"no arguments", R"({"key":"k","command":"c"})", CallHead{"k", "c"}, "{}"},
        {"malformed after the head", R"({"key":"k","command":"c","args":{"document":)", CallHead{"k", "c"},
         "malformed host call"},
        {"nested key and command only", R"({"args":{"key":"k","command":"c"}})", std::nullopt, ""},
        {"a key that is not a text", R"({"key":1,"command":"c"})", std::nullopt, ""},
        {"no command", R"({"key":"k","args":{}})", std::nullopt, ""},
        {"not an object", R"(["k","c"])", std::nullopt, ""},
        {"not JSON", "key=k&command=c", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CallHead> head = read_call_head(c.text);
        // Must stop the test on a difference: past this point both heads are present or both are
        // absent, which makes the accesses to c.head below valid.
        ASSERT_EQ(head.has_value(), c.head.has_value());
        if (!head) continue;
        EXPECT_EQ(head->key, c.head->key);
        EXPECT_EQ(head->command, c.head->command);
        Result<json> arguments = CallArguments::in_call_text(c.text).read();
        // Success and failure share one expected text. dump() writes no spaces, so the expected
        // JSON has to be compact as well.
        EXPECT_EQ(arguments.ok() ? arguments.value().dump() : arguments.error(), c.arguments);
    }
}
