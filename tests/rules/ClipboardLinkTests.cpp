#include "ScourletCore/rules/ClipboardLink.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace scourlet {
namespace {

struct LinkCase {
    std::string_view text;
    std::optional<std::string_view> url;
};

void expectLinks(const std::initializer_list<LinkCase>& cases) {
    for (const LinkCase& c : cases) {
        const std::optional<ClipboardLink> link = ClipboardLink::make(c.text);
        ASSERT_EQ(link.has_value(), c.url.has_value()) << "text: " << c.text;
        if (link) {
            EXPECT_EQ(link->url(), *c.url) << "text: " << c.text;
            EXPECT_EQ(link->text(), c.text);
            EXPECT_EQ(
                c.text.substr(link->range().first, link->range().second - link->range().first),
                link->url());
        }
    }
}

TEST(ClipboardLink, FindsTheLinkWhereverItMayStand) {
    expectLinks({
        {"https://a.example/x", "https://a.example/x"},
        {"  https://a.example/x \n", "https://a.example/x"},
        {"http://a.example", "http://a.example"},
        {"see https://a.example/x and more", "https://a.example/x"},
        {"line one\r\nhttps://a.example/x\r\nline three", "https://a.example/x"},
        {"\thttps://a.example/x", "https://a.example/x"},
        // Multi-byte white space before and after the link.
        {"see\u00A0https://a.example/x", "https://a.example/x"},
        {"\u3000https://a.example/x\u3000more", "https://a.example/x"},
        {"\u2003https://a.example/x\u2028", "https://a.example/x"},
        {"\u0085https://a.example/x", "https://a.example/x"},
        // Openers without a closing partner end the link at the next stopper.
        {"<https://a.example/x>", "https://a.example/x"},
        {"\"https://a.example/x\"", "https://a.example/x"},
        {"'https://a.example/x'.", "https://a.example/x"},
        {"https://a.example/x.", "https://a.example/x"},  // nothing before: no prose
        {"https://a.example/x'y", "https://a.example/x"},
    });
}

TEST(ClipboardLink, SentencePunctuationIsLeftOut) {
    expectLinks({
        {"see https://a.example/x.", std::nullopt},
        {"see https://a.example/x!", std::nullopt},
        {"see https://a.example/?q=1.", "https://a.example/?q=1"},
        {"see https://a.example/#top,", "https://a.example/#top"},
        {"see https://a.example/x", "https://a.example/x"},
        {" \r\n\u00A0https://a.example/x.", "https://a.example/x"},  // only white space before
        // A ")" without its opener inside the link is the sentence's.
        {"see https://a.example/?q=1), then", "https://a.example/?q=1"},
        {"https://a.example/wiki/C_(language)", "https://a.example/wiki/C_(language)"},
    });
}

// After "(" or "[" the link ends before the first ")" or "]" that closes no
// bracket of its own: that bracket and whatever follows it are the writer's.
TEST(ClipboardLink, ALinkInBracketsEndsAtTheWritersClosingBracket) {
    expectLinks({
        {"see (https://a.example/x).", "https://a.example/x"},
        {"(https://a.example/x)", "https://a.example/x"},
        {"[https://a.example/x]", "https://a.example/x"},
        {"(https://a.example/x)?!", "https://a.example/x"},
        {"(https://example.com/x?utm_source=1):", "https://example.com/x?utm_source=1"},
        {"**[two](https://example.com/y?fbclid=2)**", "https://example.com/y?fbclid=2"},
        {"~~[four](https://example.com/w?utm_medium=4)~~", "https://example.com/w?utm_medium=4"},
        {"[link](https://example.com/?utm_source=x)[^1]", "https://example.com/?utm_source=x"},
        {"[https://a.example/x](more)", "https://a.example/x"},
        // Punctuation inside the brackets is judged like any other: it is
        // left out of a link with a query, and a bare path ending in it after
        // prose (the opener counts as prose) is refused.
        {"(https://a.example/x?!)", "https://a.example/x"},
        {"(https://a.example/x.)", std::nullopt},
        // Pairs the link opens are its own, however deep; either kind of
        // closer that opens nothing ends it.
        {"(https://a.example/(x))", "https://a.example/(x)"},
        {"[Foo](https://en.wikipedia.org/wiki/Foo_(bar))",
         "https://en.wikipedia.org/wiki/Foo_(bar)"},
        {"(https://a.example/((x)y)z))", "https://a.example/((x)y)z"},
        {"(http://[::1]/x)", "http://[::1]/x"},
        {"(https://a.example/x]", "https://a.example/x"},
        {"[https://a.example/x)", "https://a.example/x"},
        // After white space or at the start too, a "]" that closes nothing
        // the link opened ends it; an IP-literal host keeps its brackets.
        {"[see https://a.example/p?utm_source=x]", "https://a.example/p?utm_source=x"},
        {"[Docs: https://a.example/p?utm_source=x](#docs)", "https://a.example/p?utm_source=x"},
        {"https://a.example/x]", "https://a.example/x"},
        {"see http://[::1]/x?utm_source=y]", "http://[::1]/x?utm_source=y"},
        // No closer before the next white space: the link ends there, as
        // one after white space would.
        {"[text](https://example.com/?utm_source=x \"Title\")",
         "https://example.com/?utm_source=x"},
        {"(https://a.example/x and more)", "https://a.example/x"},
        {"(https://a.example/x", "https://a.example/x"},
        // Two links, or a link holding a second one, are no single link.
        {"[![badge](https://img.shields.io/badge/x-y-green?utm_source=x)](https://example.com/)",
         std::nullopt},
        {"(https://a.example/?u=https://b.example/)", std::nullopt},
    });
}

TEST(ClipboardLink, RefusesWhatIsNotOneCleanableWebLink) {
    expectLinks({
        {"", std::nullopt},
        {"no link here", std::nullopt},
        {"x=https://a.example/", std::nullopt},
        {"xhttps://a.example/", std::nullopt},
        {"\u00E9https://a.example/", std::nullopt},  // letter glued on, two bytes
        {"1https://a.example/", std::nullopt},
        {"HTTPS://A.EXAMPLE/", std::nullopt},
        {"Https://a.example/", std::nullopt},
        {"ftp://a.example/", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://a.example/ https://b.example/", std::nullopt},
        {"https://a.example/?u=https://b.example/", std::nullopt},
        {"see https://a.example/ or ftp://b.example/", std::nullopt},
        {"https://user@a.example/", std::nullopt},
        {"https://user:secret@a.example/", std::nullopt},
        {"https://@a.example/", std::nullopt},
        {"https://a.example/\\x", std::nullopt},
        {"https://a.example\\@b.example/", std::nullopt},
        {"https://a.example:port/", std::nullopt},
        {"https://a.example/%zz", std::nullopt},
        {"https://a.example/\u00E9", std::nullopt},  // strict parse: no raw non-ASCII
    });
}

TEST(ClipboardLink, RangeIsInBytesAndReplacementKeepsTheRest) {
    const std::string_view text = "\u00A0see (https://a.example/?utm_source=x).\r\n";
    const std::optional<ClipboardLink> link = ClipboardLink::make(text);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->range(), ByteRange(7, 38));
    EXPECT_EQ(link->replacingURL("https://a.example/"), "\u00A0see (https://a.example/).\r\n");
    EXPECT_EQ(link->replacingURL(""), "\u00A0see ().\r\n");
}

TEST(ClipboardLink, AdmitsAtMostSixtyFourKiBAndNoHiddenControls) {
    std::string atLimit = "https://a.example/?q=";
    atLimit.resize(65'536, 'a');
    EXPECT_TRUE(ClipboardLink::make(atLimit));
    EXPECT_FALSE(ClipboardLink::make(atLimit + "a"));

    for (const std::string_view hidden : {"\u200B", "\u202E", "\u2066", "\x7F", "\x01"}) {
        const std::string text = "https://a.example/ " + std::string(hidden);
        EXPECT_FALSE(ClipboardLink::make(text))
            << "hidden byte " << static_cast<int>(hidden[0] & 0xFF);
    }
}

TEST(ClipboardLink, EqualWhenTextAndRangeAre) {
    EXPECT_EQ(ClipboardLink::make("https://a.example/"), ClipboardLink::make("https://a.example/"));
    EXPECT_NE(ClipboardLink::make("https://a.example/"),
              ClipboardLink::make(" https://a.example/"));
}

}  // namespace
}  // namespace scourlet
