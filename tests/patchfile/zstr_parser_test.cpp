/*
 * Checks how ZSTR_PARSER cuts a text at one separator character. A table of texts is run through
 * get_nbr_champs and get_champ, and a second test shows that the returned copies and the text stay
 * independent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patchfile/zstr_parser.h"

namespace {

struct SplitCase {
    const char* text;
    char separator;
    // The number of separators, not of fields: "one;two;" counts 2 and "whole" counts 0.
    int count;
    std::vector<const char*> fields; // field i, null for a missing or empty one
};

std::string shown(const Champ& field) { return field ? field.get() : "(null)"; }

} // namespace

TEST(ZstrParser, SplitsFieldsAndCountsSeparators)
{
    const SplitCase cases[] = {
        {"one;two;", ';', 2, {"one", "two", nullptr}},
        {"one;;three", ';', 2, {"one", nullptr, "three"}},
        {";two", ';', 1, {nullptr, "two"}},
        {"KEY=VALUE", '=', 1, {"KEY", "VALUE"}},
        {"KEY=", '=', 1, {"KEY", nullptr}},
        {"KEY=one=two", '=', 2, {"KEY", "one", "two"}},
        {"", ';', 0, {nullptr, nullptr}},
        {"whole", ';', 0, {"whole", nullptr}},
        {"name;A=1;B=2;", ';', 3, {"name", "A=1", "B=2", nullptr, nullptr}},
    };
    for (const SplitCase& c : cases) {
        const ZSTR_PARSER parser(c.text, c.separator);
        EXPECT_EQ(parser.get_nbr_champs(), c.count) << c.text;
        for (size_t i = 0; i < c.fields.size(); i++)
            EXPECT_EQ(shown(parser.get_champ(static_cast<int>(i))), c.fields[i] ? c.fields[i] : "(null)")
                << c.text << " field " << i;
        EXPECT_EQ(parser.get_champ(-1), nullptr) << c.text;
    }
}

TEST(ZstrParser, CopiesAreIndependentAndTheTextIsNeverChanged)
{
    const char text[] = "A=1;B=2";
    ZSTR_PARSER parser(text, ';');
    Champ first = parser.get_champ(1);
    Champ second = parser.get_champ(1);
    ASSERT_NE(first.get(), second.get());
    // Each call hands out its own copy, so a change to one must not show in the other.
    first[0] = 'X';
    EXPECT_STREQ(second.get(), "B=2");

    // Splits the whole text anew: at = the fields of A=1;B=2 are A, 1;B and 2.
    parser.set_separateur('=');
    EXPECT_EQ(parser.get_nbr_champs(), 2);
    EXPECT_STREQ(parser.get_champ(1).get(), "1;B");
    EXPECT_STREQ(text, "A=1;B=2");
}
