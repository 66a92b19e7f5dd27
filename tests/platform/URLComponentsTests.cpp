#include "ScourletCore/platform/URLComponents.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace scourlet {
namespace {

using Items = std::vector<URLQueryItem>;
using Part = std::optional<std::string_view>;
constexpr std::nullopt_t N = std::nullopt;

std::optional<std::string> str(Part part) {
    return part ? std::optional<std::string>(std::string(*part)) : std::nullopt;
}

// The components must be exactly those a fresh parse of their own text gives,
// so a mutation can never leave offsets that disagree with the text.
void expectConsistent(const URLComponents& c) {
    const auto reparsed = URLComponents::parse(c.string());
    ASSERT_TRUE(reparsed.has_value()) << c.string();
    EXPECT_TRUE(*reparsed == c) << c.string();
}

struct PartsCase {
    std::string_view input;
    Part scheme, user, password, host, port;
    std::string_view path;
    Part query, fragment;
};

TEST(URLComponentsParseTest, KeepsEveryPartAsWrittenAndRoundTrips) {
    const PartsCase cases[] = {
        {"https://example.com/p/a?q=1&r=2#top", "https", N, N, "example.com", N, "/p/a", "q=1&r=2",
         "top"},
        {"http://a/?", "http", N, N, "a", N, "/", "", N},
        {"http://a/#", "http", N, N, "a", N, "/", N, ""},
        {"http://a?#", "http", N, N, "a", N, "", "", ""},
        {"http://a", "http", N, N, "a", N, "", N, N},
        {"https://user:p%40ss@host.example:8443/p", "https", "user", "p%40ss", "host.example",
         "8443", "/p", N, N},
        {"http://user@h/", "http", "user", N, "h", N, "/", N, N},
        {"http://u:@h/", "http", "u", "", "h", N, "/", N, N},
        {"http://@h/", "http", "", N, "h", N, "/", N, N},
        {"http://u:p:q@h/", "http", "u", "p:q", "h", N, "/", N, N},
        {"http://[::1]:8080/x", "http", N, N, "[::1]", "8080", "/x", N, N},
        {"http://[2001:DB8::ffff:192.0.2.1]/", "http", N, N, "[2001:DB8::ffff:192.0.2.1]", N, "/",
         N, N},
        {"http://[v1.fe:x]/", "http", N, N, "[v1.fe:x]", N, "/", N, N},
        {"http://1.2.3.4:/", "http", N, N, "1.2.3.4", "", "/", N, N},
        {"HTTP://Ex%c3%A9.COM/%7e%7E", "HTTP", N, N, "Ex%c3%A9.COM", N, "/%7e%7E", N, N},
        {"http://a/?q=a+b&x=%2b&y=%2B", "http", N, N, "a", N, "/", "q=a+b&x=%2b&y=%2B", N},
        {"http://a/b;c=d/e,f", "http", N, N, "a", N, "/b;c=d/e,f", N, N},
        {"http://a/p?x=1?y=2/z:@#f?/:@", "http", N, N, "a", N, "/p", "x=1?y=2/z:@", "f?/:@"},
        {"http:///path", "http", N, N, "", N, "/path", N, N},
        {"file:///etc/hosts", "file", N, N, "", N, "/etc/hosts", N, N},
        {"mailto:someone@example.com?subject=Hi%20there", "mailto", N, N, N, N,
         "someone@example.com", "subject=Hi%20there", N},
        {"urn:isbn:0451450523", "urn", N, N, N, N, "isbn:0451450523", N, N},
        {"a+b.c-d:x", "a+b.c-d", N, N, N, N, "x", N, N},
        {"http:", "http", N, N, N, N, "", N, N},
        {"//host:1/p", N, N, N, "host", "1", "/p", N, N},
        {"//", N, N, N, "", N, "", N, N},
        {"/abs/path?x", N, N, N, N, N, "/abs/path", "x", N},
        {"rel/path", N, N, N, N, N, "rel/path", N, N},
        {"./a:b", N, N, N, N, N, "./a:b", N, N},
        {"../up#f", N, N, N, N, N, "../up", N, "f"},
        {"?only", N, N, N, N, N, "", "only", N},
        {"#only", N, N, N, N, N, "", N, "only"},
        {"", N, N, N, N, N, "", N, N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = URLComponents::parse(c.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->string(), c.input);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->percentEncodedUser(), c.user);
        EXPECT_EQ(url->percentEncodedPassword(), c.password);
        EXPECT_EQ(url->percentEncodedHost(), c.host);
        EXPECT_EQ(url->hasAuthority(), c.host.has_value());
        EXPECT_EQ(url->portString(), c.port);
        EXPECT_EQ(url->percentEncodedPath(), c.path);
        EXPECT_EQ(url->percentEncodedQuery(), c.query);
        EXPECT_EQ(url->percentEncodedFragment(), c.fragment);
    }
}

TEST(URLComponentsParseTest, RejectsWhatAUrlMayNotHold) {
    const std::string_view cases[] = {
        "http://a/b c",
        "http://a/caf\xC3\xA9",
        "http://a/<b>",
        "http://a/\"",
        "http://a/{x}",
        "http://a/x|y",
        "http://a/x\\y",
        "http://a/^",
        "http://a/`",
        "http://a/\t",
        "http://a/\x7F",
        "http://a/[x]",
        "http://a/?x[]=1",
        "http://a/%zz",
        "http://a/%4",
        "http://a/?q=%",
        "http://a/#x#y",
        "http://a b/",
        "http://u@v@h/",
        "http://a:b/",
        "http://a:80:90/",
        "http://[::1/",
        "http://[::g]/",
        "http://[1.2.3.4]/",
        "http://[::1]x/",
        "http://[v1]/",
        "http://[vz.x]/",
        "http://[]/",
        "http://u s@h/",
        "1http://a",
        ":foo",
        "a b:c",
        "mailto:a b@c",
        "http://h/%C3%",
    };
    for (const auto input : cases) {
        EXPECT_FALSE(URLComponents::parse(input).has_value()) << input;
    }
}

TEST(URLComponentsParseTest, DecodedAccessorsFallBackToTheTextAsWritten) {
    const auto url =
        URLComponents::parse("http://us%65r:p%3Aw@Ex%C3%A9.com/a%2Fb%FF?q=%C3%A9+x#f%20g%C0%AF");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "p:w");
    EXPECT_EQ(url->host(), "Ex\xC3\xA9.com");
    EXPECT_EQ(url->path(), "/a%2Fb%FF");  // not UTF-8 once decoded
    EXPECT_EQ(url->query(), "q=\xC3\xA9+x");
    EXPECT_EQ(url->fragment(), "f%20g%C0%AF");  // overlong

    const auto bare = URLComponents::parse("rel");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->user(), std::nullopt);
    EXPECT_EQ(bare->host(), std::nullopt);
    EXPECT_EQ(bare->query(), std::nullopt);
    EXPECT_EQ(bare->fragment(), std::nullopt);
}

TEST(URLComponentsParseTest, PortNumber) {
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"http://a/", N},
        {"http://a:/", N},
        {"http://a:0/", 0},
        {"http://a:0080/", 80},
        {"http://a:65535/", 65535},
        {"http://[::1]:443", 443},
        {"http://a:2147483647/", 2147483647},
        {"http://a:99999999999/", N},
    };
    for (const auto& [input, expected] : cases) {
        const auto url = URLComponents::parse(input);
        ASSERT_TRUE(url.has_value()) << input;
        EXPECT_EQ(url->port(), expected) << input;
    }
}

TEST(URLComponentsLenientTest, EscapesInvalidCharactersThenParses) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"", N},
        {"http://a/b%41?x=%2b", "http://a/b%41?x=%2b"},  // already valid: untouched
        {"http://a/b c", "http://a/b%20c"},
        {"http://a/caf\xC3\xA9?q=\xE2\x82\xAC", "http://a/caf%C3%A9?q=%E2%82%AC"},
        {"http://a/?q=%zz&r=100%", "http://a/?q=%25zz&r=100%25"},
        {"http://a/x|y", "http://a/x%7Cy"},
        {"http://a/\"<>\\^`{}", "http://a/%22%3C%3E%5C%5E%60%7B%7D"},
        {"http://a/\t\x7F", "http://a/%09%7F"},
        {"http://a/?x[]=1", "http://a/?x%5B%5D=1"},
        {"http://[::1]:8/[a]", "http://[::1]:8/%5Ba%5D"},
        {"http://a/#x#y", "http://a/#x%23y"},
        {"http://a/?b=c d#e f", "http://a/?b=c%20d#e%20f"},
        {"http://user name@exa mple.com/", "http://user%20name@exa%20mple.com/"},
        {" http://a/", N},     // the space makes it relative, with ":" in the first segment
        {"ht tp://a/", N},     //
        {"http://a:b/", N},    // nothing to escape in a port
        {"http://[::g]/", N},  // nor in an IP literal
        {"http://u@v@h/", N},  // "@" is no character to escape
    };
    for (const auto& [input, expected] : cases) {
        const auto url = URLComponents::parseLenient(input);
        EXPECT_EQ(url.has_value(), expected.has_value()) << input;
        if (url && expected) {
            EXPECT_EQ(url->string(), *expected) << input;
            expectConsistent(*url);
        }
    }
}

TEST(URLComponentsQueryItemsTest, SplitsOnAmpersandAndDecodesEachPart) {
    const std::pair<std::string_view, std::optional<Items>> cases[] = {
        {"http://a/", N},
        {"http://a/?", Items{}},
        {"?a", Items{{"a", N}}},
        {"?a=", Items{{"a", ""}}},
        {"?=b", Items{{"", "b"}}},
        {"?a=b=c", Items{{"a", "b=c"}}},
        {"?&&", Items{{"", N}, {"", N}, {"", N}}},
        {"?a&&b=1", Items{{"a", N}, {"", N}, {"b", "1"}}},
        {"?a&", Items{{"a", N}, {"", N}}},
        {"?x=%2B&y=a+b", Items{{"x", "+"}, {"y", "a+b"}}},
        {"?q=a%26b%3Dc", Items{{"q", "a&b=c"}}},
        {"?n%C3%A9=caf%C3%A9", Items{{"n\xC3\xA9", "caf\xC3\xA9"}}},
        {"?a;b=c", Items{{"a;b", "c"}}},                              // ";" separates nothing
        {"?a=%FF&b%C0%AF=1", Items{{"a", "%FF"}, {"b%C0%AF", "1"}}},  // kept as written
        {"?a=1#b=2", Items{{"a", "1"}}},
    };
    for (const auto& [input, expected] : cases) {
        const auto url = URLComponents::parse(input);
        ASSERT_TRUE(url.has_value()) << input;
        EXPECT_EQ(url->queryItems(), expected) << input;
    }

    const auto url = URLComponents::parse("?a%20b=c%2Bd&e");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->percentEncodedQueryItems(), (Items{{"a%20b", "c%2Bd"}, {"e", N}}));
}

TEST(URLComponentsQueryItemsTest, SetQueryItemsEncodesNamesAndValues) {
    const std::pair<std::optional<Items>, std::string_view> cases[] = {
        {N, "http://a/p#frag"},
        {Items{}, "http://a/p?#frag"},
        {Items{{"a", "1"}, {"b", N}, {"c", ""}}, "http://a/p?a=1&b&c=#frag"},
        {Items{{"a&b", "c=d"}}, "http://a/p?a%26b=c%3Dd#frag"},
        {Items{{"q", "x y#z"}}, "http://a/p?q=x%20y%23z#frag"},
        {Items{{"q", "1+1"}}, "http://a/p?q=1+1#frag"},
        {Items{{"caf\xC3\xA9", "\xE2\x82\xAC"}}, "http://a/p?caf%C3%A9=%E2%82%AC#frag"},
        {Items{{"p", "a/b?c:d@e;f"}}, "http://a/p?p=a/b?c:d@e;f#frag"},
        {Items{{"", ""}}, "http://a/p?=#frag"},
        {Items{{"%41", N}}, "http://a/p?%2541#frag"},
        {Items{{"", N}, {"", N}}, "http://a/p?&#frag"},
    };
    for (const auto& [items, expected] : cases) {
        auto url = URLComponents::parse("http://a/p?old=1#frag");
        ASSERT_TRUE(url.has_value());
        url->setQueryItems(items);
        EXPECT_EQ(url->string(), expected);
        // What was written reads back as the same items.
        EXPECT_EQ(url->queryItems(), items) << expected;
        expectConsistent(*url);
    }
}

struct MutationCase {
    std::string_view input;
    std::function<bool(URLComponents&)> change;
    bool accepted;
    std::string_view expected;  // unchanged input when not accepted
};

void runMutations(const std::vector<MutationCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = URLComponents::parse(c.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(c.change(*url), c.accepted);
        EXPECT_EQ(url->string(), c.accepted ? c.expected : c.input);
        expectConsistent(*url);
    }
}

auto always(std::function<void(URLComponents&)> change) {
    return [change](URLComponents& c) {
        change(c);
        return true;
    };
}

TEST(URLComponentsMutationTest, RemovingAndLowerCasing) {
    const auto removeFragment = always([](URLComponents& c) { c.removeFragment(); });
    const auto removeUserInfo = always([](URLComponents& c) { c.removeUserInfo(); });
    const auto lowercaseHost = always([](URLComponents& c) { c.lowercaseHost(); });
    runMutations({
        {"http://a/?q#f", removeFragment, true, "http://a/?q"},
        {"http://a/#", removeFragment, true, "http://a/"},
        {"http://a/?", removeFragment, true, "http://a/?"},
        {"https://u:p@h:1/x?q#f", removeUserInfo, true, "https://h:1/x?q#f"},
        {"http://u@h", removeUserInfo, true, "http://h"},
        {"http://@h/", removeUserInfo, true, "http://h/"},
        {"http://h/@x", removeUserInfo, true, "http://h/@x"},
        {"HTTP://U@WWW.Ex%C3%A9.COM:80/PATH?Q", lowercaseHost, true,
         "HTTP://U@www.ex%c3%a9.com:80/PATH?Q"},
        {"http://[FE80::A]/", lowercaseHost, true, "http://[fe80::a]/"},
        {"mailto:A@B", lowercaseHost, true, "mailto:A@B"},
    });
}

TEST(URLComponentsMutationTest, QueryAndFragment) {
    const auto query = [](Part q) {
        return [q](URLComponents& c) { return c.setPercentEncodedQuery(q); };
    };
    const auto encodedItems = [](std::optional<Items> items) {
        return [items](URLComponents& c) { return c.setPercentEncodedQueryItems(items); };
    };
    const auto fragment = [](Part f) {
        return [f](URLComponents& c) { return c.setPercentEncodedFragment(f); };
    };
    runMutations({
        {"http://a/p?x#f", query("y=%2F&z"), true, "http://a/p?y=%2F&z#f"},
        {"http://a/p?x#f", query(N), true, "http://a/p#f"},
        {"http://a/p?x#f", query(""), true, "http://a/p?#f"},
        {"http://a/p#f", query("q=?/"), true, "http://a/p?q=?/#f"},
        {"http://a/p?x#f", query("a b"), false, ""},
        {"http://a/p?x#f", query("a#b"), false, ""},
        {"http://a/p?x#f", query("%zz"), false, ""},
        {"http://a/p?x#f", query("caf\xC3\xA9"), false, ""},
        {"http://a/p?x", encodedItems(Items{{"a%20b", "c=d"}, {"e", N}}), true,
         "http://a/p?a%20b=c=d&e"},
        {"http://a/p?x", encodedItems(N), true, "http://a/p"},
        {"http://a/p?x", encodedItems(Items{{"a&b", N}}), false, ""},
        {"http://a/p?x", encodedItems(Items{{"a=b", N}}), false, ""},
        {"http://a/p?x", encodedItems(Items{{"a", "b&c"}}), false, ""},
        {"http://a/p?x", encodedItems(Items{{"a", "b c"}}), false, ""},
        {"http://a/p?x", encodedItems(Items{{"a", "%2"}}), false, ""},
        {"http://a/p?x#f", fragment("g?/"), true, "http://a/p?x#g?/"},
        {"http://a/p", fragment(""), true, "http://a/p#"},
        {"http://a/p#f", fragment(N), true, "http://a/p"},
        {"http://a/p#f", fragment("a#b"), false, ""},
    });
}

TEST(URLComponentsMutationTest, PathSchemeHostAndPort) {
    const auto path = [](std::string_view p) {
        return [p](URLComponents& c) { return c.setPercentEncodedPath(p); };
    };
    const auto decodedPath = [](std::string_view p) {
        return [p](URLComponents& c) { return c.setPath(p); };
    };
    const auto scheme = [](Part s) { return [s](URLComponents& c) { return c.setScheme(s); }; };
    const auto host = [](Part h) {
        return [h](URLComponents& c) { return c.setPercentEncodedHost(h); };
    };
    const auto port = [](std::optional<int> p) {
        return [p](URLComponents& c) { return c.setPort(p); };
    };
    runMutations({
        {"http://a/x?q", path("/y/z;p"), true, "http://a/y/z;p?q"},
        {"http://a/x?q", path(""), true, "http://a?q"},
        {"http://a/x?q", path("rel"), false, ""},
        {"http://a/x?q", path("/a b"), false, ""},
        {"http://a/x?q", path("/a?b"), false, ""},
        {"mailto:x", path("y@z"), true, "mailto:y@z"},
        {"mailto:x", path("//y"), false, ""},
        {"rel", path("a:b"), false, ""},
        {"rel", path("a/b:c"), true, "a/b:c"},
        {"http://a/", decodedPath("/caf\xC3\xA9 x;y?%"), true, "http://a/caf%C3%A9%20x%3By%3F%25"},
        {"http://a/", decodedPath("no-slash"), false, ""},
        {"http://a/", scheme("https"), true, "https://a/"},
        {"//a/", scheme("git+ssh"), true, "git+ssh://a/"},
        {"http://a/", scheme(N), true, "//a/"},
        {"x:a:b", scheme(N), false, ""},
        {"http://a/", scheme("1x"), false, ""},
        {"http://a/", scheme(""), false, ""},
        {"http://a/", scheme("ht tp"), false, ""},
        {"http://u@a:1/p", host("b.example"), true, "http://u@b.example:1/p"},
        {"http://a/p", host("[::1]"), true, "http://[::1]/p"},
        {"http://a/p", host(""), true, "http:///p"},
        {"http://a/p", host("[::1"), false, ""},
        {"http://a/p", host("a b"), false, ""},
        {"http://a/p", host("a/b"), false, ""},
        {"http://a/p", host("a:1"), false, ""},
        {"http://u@a:1/p?q", host(N), true, "http:/p?q"},
        {"http://h//x", host(N), false, ""},
        {"http:/p", host("h"), true, "http://h/p"},
        {"?q", host("h"), true, "//h?q"},
        {"mailto:x", host("h"), false, ""},
        {"http://a/", port(8080), true, "http://a:8080/"},
        {"http://a:1/", port(N), true, "http://a/"},
        {"http://a:/", port(0), true, "http://a:0/"},
        {"http://a/", port(65536), false, ""},
        {"http://a/", port(-1), false, ""},
        {"mailto:x", port(80), false, ""},
    });
}

TEST(URLComponentsMutationTest, BuildsAUrlFromScratch) {
    URLComponents url;
    EXPECT_EQ(url.string(), "");
    ASSERT_TRUE(url.setScheme("mailto"));
    ASSERT_TRUE(url.setPath("report@example.com"));
    url.setQueryItems(Items{{"subject", "Missed tracker"}, {"body", "a&b=c\n"}});
    EXPECT_EQ(url.string(), "mailto:report@example.com?subject=Missed%20tracker&body=a%26b%3Dc%0A");
    expectConsistent(url);

    URLComponents web;
    ASSERT_TRUE(web.setScheme("https"));
    ASSERT_TRUE(web.setPercentEncodedHost("maps.example.com"));
    ASSERT_TRUE(web.setPath("/maps/search/Caf\xC3\xA9/@52.5,13.4,15z"));
    EXPECT_EQ(web.string(), "https://maps.example.com/maps/search/Caf%C3%A9/@52.5,13.4,15z");
    expectConsistent(web);
}

TEST(URLComponentsMutationTest, AcceptsViewsIntoItsOwnText) {
    auto url = URLComponents::parse("http://a/p?path-like#/x/y");
    ASSERT_TRUE(url.has_value());
    ASSERT_TRUE(url->setPercentEncodedQuery(url->percentEncodedFragment()));
    EXPECT_EQ(url->string(), "http://a/p?/x/y#/x/y");
    ASSERT_TRUE(url->setPercentEncodedPath(*url->percentEncodedQuery()));
    EXPECT_EQ(url->string(), "http://a/x/y?/x/y#/x/y");
    expectConsistent(*url);
}

// Boost.URL 1.81 ends an authority early: right after an IPv4 address or an
// IP literal, or after a port, it takes what follows for a relative path
// ("//1.2.3.4x" gets host "1.2.3.4", "//[::1]x" and "//a:!" get paths "x" and
// "!"). RFC 3986 allows no such path after an authority: "1.2.3.4x" is a
// registered name, and the other two are no URI references. Its answers for
// such text cannot serve as a reference; this finds the cases it rejects.
bool boostEndsHostEarly(std::string_view text) {
    for (const std::string_view end : {std::string_view("1.2.3.4"), std::string_view("]")}) {
        for (std::size_t at = text.find(end); at != std::string_view::npos;
             at = text.find(end, at + 1)) {
            const std::size_t next = at + end.size();
            if (next < text.size() &&
                std::string_view(":/?#").find(text[next]) == std::string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

// Accept/reject and every part agree with an independent RFC 3986 parser on
// strings stitched together from the pieces URLs are made of, in roughly the
// order of a URL's parts so that most of them reach the authority.
TEST(URLComponentsParseTest, AgreesWithBoostUrlOnGeneratedReferences) {
    const std::string_view pieces[] = {
        "http",     "a", "Z9",   ":",     "//",     "/",
        "?",        "#", "@",    "[",     "]",      "::1",
        "v7.",      ".", "..",   "%",     "%4a",    "%zz",
        "=",        "&", "+",    ";",     "80",     " ",
        "\xC3\xA9", "-", "~",    "[::1]", "[v1.x]", "[::ffff:1.2.3.4]",
        "1.2.3.4",  "!", "u:p@", ":8",
    };
    std::mt19937 random(20240611);  // fixed: every run checks the same strings
    const auto addPieces = [&](std::string& text, unsigned most) {
        for (unsigned i = random() % (most + 1); i > 0; --i) {
            text += pieces[random() % std::size(pieces)];
        }
    };
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        if (random() % 2 == 0) {
            text += random() % 4 == 0 ? "a1+.-" : "https";
            addPieces(text, 1);
            text += ':';
        }
        if (random() % 3 != 0) {
            text += "//";
            addPieces(text, 3);
        }
        addPieces(text, 3);
        if (random() % 2 == 0) {
            text += '?';
            addPieces(text, 3);
        }
        if (random() % 3 == 0) {
            text += '#';
            addPieces(text, 2);
        }
        const auto mine = URLComponents::parse(text);
        const auto theirs = boost::urls::parse_uri_reference(text);
        if (boostEndsHostEarly(text) ||
            (theirs && theirs->has_authority() && !theirs->encoded_path().empty() &&
             theirs->encoded_path().front() != '/')) {
            continue;
        }
        ASSERT_EQ(mine.has_value(), theirs.has_value()) << '"' << text << '"';
        if (!mine) {
            continue;
        }
        const boost::urls::url_view& u = *theirs;
        SCOPED_TRACE(text);
        EXPECT_EQ(str(mine->scheme()), u.has_scheme() ? std::optional<std::string>(u.scheme()) : N);
        EXPECT_EQ(mine->hasAuthority(), u.has_authority());
        EXPECT_EQ(str(mine->percentEncodedUser()),
                  u.has_userinfo() ? std::optional<std::string>(u.encoded_user()) : N);
        EXPECT_EQ(str(mine->percentEncodedPassword()),
                  u.has_password() ? std::optional<std::string>(u.encoded_password()) : N);
        if (u.has_authority()) {
            EXPECT_EQ(str(mine->percentEncodedHost()), std::string(u.encoded_host()));
        }
        EXPECT_EQ(str(mine->portString()), u.has_port() ? std::optional<std::string>(u.port()) : N);
        EXPECT_EQ(mine->percentEncodedPath(), std::string_view(u.encoded_path()));
        EXPECT_EQ(str(mine->percentEncodedQuery()),
                  u.has_query() ? std::optional<std::string>(u.encoded_query()) : N);
        EXPECT_EQ(str(mine->percentEncodedFragment()),
                  u.has_fragment() ? std::optional<std::string>(u.encoded_fragment()) : N);
        EXPECT_EQ(mine->string(), text);
    }
}

}  // namespace
}  // namespace scourlet
