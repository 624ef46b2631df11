// The JSON record of a table: its strings and base64 as they are written, and the
// oracle of the record, a file rebuilt from it byte for byte, over random tables
// and tables of every shape the fuzzer starts from.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/json_text.h"
#include "listing/listing.h"
#include "listing/macro_record.h"
#include "example_table.h"
#include "macro/remnants.h"
#include "support/json_reader.h"
#include "support/random_table.h"
#include "support/record_rebuild.h"

namespace {

std::string written;

void gather(std::string_view piece)
{
    written.append(piece);
}

std::string json_string_of(std::string_view bytes)
{
    written.clear();
    put_json_string(gather, bytes);
    return written;
}

// The record of the image, a whole table, as one JSON object.
std::string record_of(const std::vector<unsigned char>& image)
{
    table_fault fault;
    EXPECT_TRUE(load_macro_table(image.data(), image.size(), fault));
    find_remnants();
    written.clear();
    gather("{");
    write_macro_record(gather);
    gather(",\"trailing\":\"\"}");
    return written;
}

// Rebuilds the image from its record, which it gives back read, and holds the two
// against each other.
void expect_rebuilt(const std::vector<unsigned char>& image, json_value& record)
{
    const std::string text = record_of(image);
    std::string error;
    ASSERT_TRUE(read_json(text, record, error)) << error;
    std::vector<unsigned char> rebuilt;
    ASSERT_TRUE(rebuild_from_record(record, rebuilt, error)) << error;
    EXPECT_EQ(rebuilt, image);
}

}  // namespace

TEST(JsonText, EscapesStringsAsJavaScriptDoesAndCarriesOtherBytesAsLoneSurrogates)
{
    const struct {
        std::string bytes, json;
    } cases[] = {
        {"KEYS.BIN", "\"KEYS.BIN\""},
        {"", "\"\""},
        {"say \"hi\" c+\\", "\"say \\\"hi\\\" c+\\\\\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", "\"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xfc" "ber.BIN", "\"\\udcfcber.BIN\""},                        // Latin-1, not UTF-8
        {"\xc3", "\"\\udcc3\""},                                          // cut short at the end
        {"\xe2\x82" "A", "\"\\udce2\\udc82A\""},                         // cut short before a letter
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                              // an overlong slash
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},                   // a surrogate, encoded
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},        // above U+10FFFF
        {"\x80\xbf", "\"\\udc80\\udcbf\""},                              // continuations alone
        // The ends of each length's range, and of the second byte's where it is narrower.
        {"\xc2\x80 \xdf\xbf", "\"\xc2\x80 \xdf\xbf\""},                  // U+0080, U+07FF
        {"\xe0\xa0\x80 \xef\xbf\xbf", "\"\xe0\xa0\x80 \xef\xbf\xbf\""},  // U+0800, U+FFFF
        {"\xed\x9f\xbf", "\"\xed\x9f\xbf\""},                            // U+D7FF, below the surrogates
        {"\xf0\x90\x80\x80 \xf1\x80\x80\x80 \xf4\x8f\xbf\xbf",
         "\"\xf0\x90\x80\x80 \xf1\x80\x80\x80 \xf4\x8f\xbf\xbf\""},      // U+10000, U+40000, U+10FFFF
        {"\xe0\x9f\xbf", "\"\\udce0\\udc9f\\udcbf\""},                   // an overlong U+07FF
        {"\xf0\x8f\xbf\xbf", "\"\\udcf0\\udc8f\\udcbf\\udcbf\""},        // an overlong U+FFFF
        {"\xf5\x80\x80\x80", "\"\\udcf5\\udc80\\udc80\\udc80\""},        // no lead byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(json_string_of(c.bytes), c.json);
        json_value read;
        std::string error;
        ASSERT_TRUE(read_json(c.json, read, error)) << error;
        EXPECT_EQ(read.text, c.bytes) << "the bytes come back";
    }
    // A sequence the bytes given cut short, though the rest of it follows in memory.
    const std::string euro = "\xe2\x82\xac";
    EXPECT_EQ(json_string_of(std::string_view(euro.data(), 2)), "\"\\udce2\\udc82\"");
}

TEST(JsonText, WritesBase64OfBytesGivenInPiecesOfAnySize)
{
    const struct {
        std::string bytes, base64;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            for (std::size_t second = cut; second <= c.bytes.size(); ++second) {
                written.clear();
                base64_state state;
                const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
                put_base64(gather, state, bytes, cut);
                put_base64(gather, state, bytes + cut, second - cut);
                put_base64(gather, state, bytes + second, c.bytes.size() - second);
                finish_base64(gather, state);
                EXPECT_EQ(written, c.base64) << "cut at " << cut << " and " << second;
            }
        }
    }
    // Longer than the writer's room for digits at once.
    std::vector<unsigned char> long_bytes(10000);
    for (std::size_t n = 0; n < long_bytes.size(); ++n)
        long_bytes[n] = static_cast<unsigned char>(n * 7 + n / 256);
    written.clear();
    base64_state state;
    put_base64(gather, state, long_bytes.data(), long_bytes.size());
    finish_base64(gather, state);
    std::vector<unsigned char> decoded;
    ASSERT_TRUE(decode_base64(written, decoded));
    EXPECT_EQ(decoded, long_bytes);
    // A finished state starts the next text afresh.
    written.clear();
    const unsigned char f = 'f', o = 'o';
    put_base64(gather, state, &f, 1);
    finish_base64(gather, state);
    put_base64(gather, state, &o, 1);
    finish_base64(gather, state);
    EXPECT_EQ(written, "Zg==bw==");
}

TEST(MacroRecord, NamesKeysAsTheListingPrintsThemAndGivesEachItemsNumbers)
{
    fixture_table table = empty_table();
    define_macro(table, 59, text("d") + keystroke(6));         // f1: a name
    define_macro(table, 0, keystroke(202));                    // an empty name; c+\ as a key name
    define_macro(table, 253, keystroke(255) + raw_value(-191)); // (null), and a negative character
    define_macro(table, 60, {});                               // f2: an empty macro
    table.nodes[900] = {600, 901};                             // a remnant the listing cannot print
    table.nodes[901] = {'x', -5};
    const std::string text = record_of(file_image(table));
    json_value record;
    std::string error;
    ASSERT_TRUE(read_json(text, record, error)) << error;
    EXPECT_EQ(text.substr(0, text.find(",\"remnants\"")),
              "{\"macros\":["
              "{\"code\":0,\"name\":\"\",\"head\":2,\"items\":["
              "{\"node\":2,\"value\":458,\"next\":-1,\"key\":202,\"key_name\":\"c+\\\\\"}]},"
              "{\"code\":59,\"name\":\"f1\",\"head\":0,\"items\":["
              "{\"node\":0,\"value\":100,\"next\":1,\"char\":100},"
              "{\"node\":1,\"value\":262,\"next\":-1,\"key\":6,\"key_name\":\"enter\"}]},"
              "{\"code\":60,\"name\":\"f2\",\"head\":-1,\"items\":[]},"
              "{\"code\":253,\"name\":null,\"head\":3,\"items\":["
              "{\"node\":3,\"value\":511,\"next\":4,\"key\":255,\"key_name\":null},"
              "{\"node\":4,\"value\":-191,\"next\":-1,\"char\":65}]}]");
    EXPECT_EQ(text.substr(text.find(",\"remnants\"")),
              ",\"remnants\":[[{\"node\":900,\"value\":600,\"next\":901},"
              "{\"node\":901,\"value\":120,\"next\":-5,\"char\":120}]],\"trailing\":\"\"}");
}

TEST(MacroRecord, RebuildsEveryTableByteForByte)
{
    std::vector<std::vector<unsigned char>> images;
    images.push_back(file_image(empty_table()));
    images.push_back(file_image(example_table()));
    fixture_table every_key = empty_table();
    for (int k = 0; k < KEY_CODES; ++k)
        define_macro(every_key, k, keystroke(k) + text("x\n"));
    images.push_back(file_image(every_key));
    // The longest record: every key on one chain of all the nodes.
    images.push_back(file_image(every_key_on_one_chain(macro_items(MACRO_NODES, FIRST_KEYSTROKE + 11))));
    // The longest two macros in a row: the tail of a chain of all the nodes, then the whole chain.
    fixture_table longest_two = empty_table();
    define_macro(longest_two, 60, macro_items(MACRO_NODES, FIRST_KEYSTROKE + 11));
    longest_two.heads[59] = 200;
    images.push_back(file_image(longest_two));
    // A long macro, then an empty one on every other key.
    fixture_table then_empty = empty_table();
    define_macro(then_empty, 0, macro_items(850, FIRST_KEYSTROKE + 11));
    for (int k = 1; k < KEY_CODES; ++k)
        define_macro(then_empty, k, {});
    images.push_back(file_image(then_empty));
    std::mt19937 random(4608);
    for (int n = 0; n < 200; ++n)
        images.push_back(file_image(random_table(random, n % 2 == 0 ? ANY_TABLE : TYPICAL_TABLE)));
    for (std::size_t n = 0; n < images.size(); ++n) {
        SCOPED_TRACE("table " + std::to_string(n));
        json_value record;
        expect_rebuilt(images[n], record);
        // Every table here converts: each macro's items walk its chain to its end, and none names a fault.
        for (const json_value& macro : record["macros"].items) {
            const std::vector<json_value>& items = macro["items"].items;
            EXPECT_EQ(items.empty() ? macro["head"].number : items.back()["next"].number, END_OF_LIST)
                << "key code " << macro["code"].number;
            EXPECT_EQ(macro.find("fault"), nullptr) << "key code " << macro["code"].number;
        }
    }
}

TEST(MacroRecord, GivesADamagedChainsItemsUpToWhereItBreaksAndTheFaultThere)
{
    constexpr int F1 = 59;
    const struct {
        const char* what;
        std::function<void(fixture_table&)> make;
        std::string macro;  // the record's one macro
    } cases[] = {
        {"a head outside the table", [](fixture_table& t) { t.heads[F1] = 1024; },
         "{\"code\":59,\"name\":\"f1\",\"head\":1024,\"items\":[],"
         "\"fault\":\"key 59's head 1024 is outside the table\"}"},
        {"the next of node 0 outside the table",
         [](fixture_table& t) { t.nodes[define_macro(t, F1, text("a"))].next = -2; },
         "{\"code\":59,\"name\":\"f1\",\"head\":0,\"items\":[{\"node\":0,\"value\":97,\"next\":-2,\"char\":97}],"
         "\"fault\":\"node 0's next -2 is outside the table\"}"},
        {"a chain that comes back to its head",
         [](fixture_table& t) { t.nodes[define_macro(t, F1, text("ab")) + 1].next = 0; },
         "{\"code\":59,\"name\":\"f1\",\"head\":0,\"items\":[{\"node\":0,\"value\":97,\"next\":1,\"char\":97},"
         "{\"node\":1,\"value\":98,\"next\":0,\"char\":98}],\"fault\":\"key 59's chain comes back to node 0\"}"},
        {"a value past the keystrokes, whose node is the last given",
         [](fixture_table& t) { define_macro(t, F1, text("a") + raw_value(600) + text("b")); },
         "{\"code\":59,\"name\":\"f1\",\"head\":0,\"items\":[{\"node\":0,\"value\":97,\"next\":1,\"char\":97},"
         "{\"node\":1,\"value\":600,\"next\":2}],\"fault\":\"node 1 holds keystroke value 600\"}"},
    };
    for (const auto& c : cases) {
        fixture_table table = empty_table();
        c.make(table);
        const std::string text = record_of(file_image(table));
        EXPECT_EQ(text.substr(0, text.find(",\"remnants\"")), "{\"macros\":[" + c.macro + "]") << c.what;
    }
}

// A damaged table's record rebuilds it too, and its first macro that names a
// fault names the one the listing writer refused the table for.
TEST(MacroRecord, RebuildsDamagedTablesAndNamesWhereEachChainBreaks)
{
    std::mt19937 random(1024);
    int damaged = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fixture_table table = random_table(random, ANY_TABLE);
        damage_at_random(random, table, 1 + round % 3);
        const std::vector<unsigned char> image = file_image(table);
        table_fault fault;
        ASSERT_TRUE(load_macro_table(image.data(), image.size(), fault));
        const bool converts = write_listing(fault);
        char words[FAULT_TEXT_BYTES];
        describe_table_fault(fault, words);
        json_value record;
        expect_rebuilt(image, record);
        const json_value* first_fault = nullptr;
        for (const json_value& macro : record["macros"].items) {
            if ((first_fault = macro.find("fault")) != nullptr)
                break;
        }
        if (converts) {
            EXPECT_EQ(first_fault, nullptr);
            continue;
        }
        ++damaged;
        ASSERT_NE(first_fault, nullptr);
        EXPECT_EQ(first_fault->text, words);
    }
    EXPECT_GT(damaged, 100) << "too few of the tables were damaged to tell anything";
}
