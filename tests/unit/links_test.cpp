// Link lists from pasted text and link files: what counts as a link, separators, order, duplicates,
// comments, CSV columns and quoting, and the file-name checks of a drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links.h"

namespace vantle {
namespace {

using List = std::vector<std::string>;

// The third address has no scheme, so the cases that use it also check that a bare host with a
// path counts as a link.
const char* const a = "https://vimeo.com/76979871";
const char* const b = "https://www.youtube.com/watch?v=aqz-KE-bpKQ";
const char* const c = "youtu.be/dQw4w9WgXcQ";

TEST(LinksFromText, SplitsAtAnySpaceKeepsOrderAndDropsRepeats) {
    struct Case {
        const char* name;
        std::string text;
        List want;
    };
    const Case cases[] = {
        {"one_per_line", std::string(a) + "\n" + b + "\r\n" + c, {a, b, c}},
        {"spaces_and_tabs", std::string(a) + "  \t" + b, {a, b}},
        // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE, as pasted from chat programs.
        {"unicode_spaces", std::string(a) + "\xE3\x80\x80" + b + "\xC2\xA0" + c, {a, b, c}},
        {"repeats_once", std::string(a) + " " + b + " " + a, {a, b}},
        {"words_between", std::string("watch ") + a + " and then " + b + " tonight", {a, b}},
        {"no_link", "just some words here", {}},
        {"empty", "", {}},
        {"scheme_without_host", "https://x https://", {}},
        {"stray_bytes_stay_in_token", std::string(a) + "\xFF" + " " + b, {std::string(a) + "\xFF", b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(links_from_text(k.text), k.want);
    }
}

TEST(LinksFromText, ListIsCutAtTheMaximum) {
    std::string text;
    // Each address has its own number, so the list can only get shorter through the limit and not
    // through the removal of repeats.
    for (size_t i = 0; i < links_max_count + 50; ++i) text += "https://vimeo.com/" + std::to_string(i) + "\n";
    const List links = links_from_text(text);
    ASSERT_EQ(links.size(), links_max_count);
    // The first address survives, so the cut takes the surplus from the end of the list.
    EXPECT_EQ(links.front(), "https://vimeo.com/0");
}

TEST(LinksFromFile, TextAndCsvFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool csv;
        List want;
    };
    // A comment line is dropped whole, even when it is indented and holds a link. In CSV text each
    // row gives at most one link, from its first field that holds one: the row "Second,b,c" yields
    // b and leaves c out. An unterminated quote still gives its address, without the line break
    // behind it.
    const Case cases[] = {
        {"comments_and_blank_lines",
         std::string("# my list\n\n") + a + "\n   # indented comment " + b + "\n\n" + c + "\n", false, {a, c}},
        {"bom_and_crlf", std::string("\xEF\xBB\xBF") + a + "\r\n" + b + "\r\n", false, {a, b}},
        {"several_on_a_line", std::string(a) + " " + b, false, {a, b}},
        {"nothing_usable", "# only\n\nnotes without links\n", false, {}},
        {"csv_first_column_with_a_link",
         std::string("title,url,added\nFirst,") + a + ",2024-01-01\nSecond," + b + "," + c + "\n", true, {a, b}},
        {"csv_quoted_field", std::string("\"Hello, world\",\"") + a + "\"\n\"say \"\"hi\"\"\"," + b + "\n", true,
         {a, b}},
        {"csv_unterminated_quote", std::string("\"") + a + "\n", true, {a}},
        {"csv_comment_and_header", std::string("# export\nurl\n") + a + "\n", true, {a}},
        {"csv_no_link_column", "a,b,c\n1,2,3\n", true, {}},
        {"csv_empty_fields", std::string(",,") + a + ",\n", true, {a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(links_from_file_text(k.text, k.csv), k.want);
    }
}

TEST(LinksFileNames, OnlyTxtAndCsvAreLinkLists) {
    EXPECT_TRUE(links_is_list_name("/home/u/links.txt"));
    // The extension is compared without regard to case, and a path with backslashes works as well.
    EXPECT_TRUE(links_is_list_name("C:\\Users\\u\\LINKS.CSV"));
    EXPECT_TRUE(links_is_csv_name("x.Csv"));
    EXPECT_FALSE(links_is_csv_name("x.txt"));
    EXPECT_FALSE(links_is_list_name("movie.mp4"));
    // A name that merely equals an extension, with no dot before it, is not a link list.
    EXPECT_FALSE(links_is_list_name("txt"));
    EXPECT_FALSE(links_is_list_name(""));
}

}  // namespace
}  // namespace vantle
