// The questions the URL cleaner asks the rules engine about one link.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScourletCore/clipboard/StatsTracker.h"
#include "ScourletCore/rules/RulesEngine.h"
#include "rules/RulesEngineTestSupport.h"

namespace scourlet {
namespace {

using testing::categoryOf;
using ::testing::ElementsAre;
using testing::entryOf;
using ::testing::IsEmpty;
using testing::providerNamed;
using testing::providersFile;

std::vector<std::string> names(
    const std::vector<std::shared_ptr<const RulesEngine::CompiledProvider>>& providers) {
    std::vector<std::string> out;
    for (const auto& provider : providers) {
        out.push_back(provider->name);
    }
    return out;
}

class RulesEngineQueryTest : public ::testing::Test {
protected:
    RulesEngineQueryTest() {
        engine().loadRules(providersFile(R"json(
            "example analytics": {
                "urlPattern": "^https?://(?:[a-z0-9-]+\\.)*?example\\.com",
                "rules": ["utm_source", "mkt_tok", "mkt_.*"],
                "referralMarketing": ["tag"],
                "exceptions": ["^https?://(?:www\\.)?example\\.com/login"],
                "rawRules": ["/ref=[a-z0-9]+"]},
            "amazon": {"urlPattern": "^https?://(?:www\\.)?amazon\\.com", "rules": ["pd_rd_.*"]},
            "catch-all": {"urlPattern": "^https?://", "rules": ["trk"]},
            "wrapper": {
                "urlPattern": "^https?://out\\.example\\.net",
                "redirections": [
                    "^https?://out\\.example\\.net/plain\\?u=.*",
                    "^https?://out\\.example\\.net/[rs]\\?(?:[^&]*&)*?u=([^&]*)",
                    "^https?://out\\.example\\.net/[rs]\\?(?:[^&]*&)*?to=([^&]*)"]})json"));
        example_ = providerNamed(engine(), "example analytics");
        amazon_ = providerNamed(engine(), "amazon");
        wrapper_ = providerNamed(engine(), "wrapper");
    }

    RulesEngine& engine() { return *fixture_.engine; }
    void setCategoryEnabled(RuleCategoryType type, bool enabled) {
        categoryOf(engine(), type)->setIsEnabled(enabled);
    }
    void setEntryEnabled(RuleCategoryType type, std::string_view id, bool enabled) {
        RuleEntry* entry = entryOf(engine(), type, id);
        ASSERT_NE(entry, nullptr) << id;
        entry->setIsEnabled(enabled);
    }

    testing::EngineFixture fixture_;
    const RulesEngine::CompiledProvider* example_ = nullptr;
    const RulesEngine::CompiledProvider* amazon_ = nullptr;
    const RulesEngine::CompiledProvider* wrapper_ = nullptr;
};

TEST(RulesEngineNormalizingTest, DropsUserInformationAndLowerCasesTheHostOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"https://User:Pw@WWW.Example.COM:8080/Path?Q=A#F",
         "https://www.example.com:8080/Path?Q=A#F"},
        {"https://www.example.com/Path?Q=A", "https://www.example.com/Path?Q=A"},
        {"HTTPS://Example.com/x", "HTTPS://example.com/x"},
        {"https://user@example.com/", "https://example.com/"},
        {"//User@Host.Example/P", "//host.example/P"},
        {"https://www.example.com/a@B", "https://www.example.com/a@B"},  // "@" in the path
        {"mailto:User@Example.com", "mailto:User@Example.com"},          // no host
        {"https://Exa mple.com/", "https://Exa mple.com/"},              // does not parse
        {"not a URL", "not a URL"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RulesEngine::normalizedForMatching(c.input), c.expected) << c.input;
    }
}

TEST_F(RulesEngineQueryTest, MatchingProvidersNormalizesTheLinkAndKeepsLoadOrder) {
    ASSERT_NE(example_, nullptr);
    EXPECT_THAT(names(engine().matchingProviders("https://Jane:secret@WWW.EXAMPLE.com/p?x=1")),
                ElementsAre("example analytics", "catch-all"));
    EXPECT_THAT(names(engine().matchingProviders("https://www.amazon.com/dp/1")),
                ElementsAre("amazon", "catch-all"));
    EXPECT_THAT(engine().matchingProviders("ftp://example.com/"), IsEmpty());
    // Single entries play no part; a switched-off category hides its providers.
    setEntryEnabled(RuleCategoryType::analytics, "Analytics:utm_source", false);
    EXPECT_THAT(names(engine().matchingProviders("https://example.com/")),
                ElementsAre("example analytics", "catch-all"));
    setCategoryEnabled(RuleCategoryType::analytics, false);
    EXPECT_THAT(engine().matchingProviders("https://example.com/"), IsEmpty());
    EXPECT_THAT(names(engine().matchingProviders("https://amazon.com/")), ElementsAre("amazon"));
}

TEST_F(RulesEngineQueryTest, ExceptionsMatchTheNormalizedLink) {
    ASSERT_NE(example_, nullptr);
    EXPECT_TRUE(engine().isException("https://user@WWW.Example.com/login?next=1", *example_));
    EXPECT_FALSE(engine().isException("https://www.example.com/account", *example_));
    EXPECT_FALSE(engine().isException("https://www.amazon.com/login", *amazon_));  // no exceptions
}

TEST_F(RulesEngineQueryTest, ProviderRulesCoverTheWholeNameIgnoringCase) {
    ASSERT_NE(example_, nullptr);
    struct Case {
        std::string name;
        std::optional<std::string> ruleID;
    };
    const Case cases[] = {
        {"utm_source", "Analytics:utm_source"},
        {"UTM_Source", "Analytics:utm_source"},
        {"utm_source_x", std::nullopt},
        {" utm_source", std::nullopt},   // matched as given: no trimming
        {"utm%5Fsource", std::nullopt},  // nor decoding
        {"mkt_tok", "Analytics:mkt_tok"},
        {"mkt_other", "Analytics:mkt_.*"},
        {"tag", "Referral Marketing:tag"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = engine().shouldStripParam(c.name, *example_);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.ruleID) << c.name;
        EXPECT_EQ(engine().hasStripRule(c.name, *example_), c.ruleID.has_value()) << c.name;
    }
}

TEST_F(RulesEngineQueryTest, ASwitchedOffRuleGivesWayToTheNextMatchingOne) {
    ASSERT_NE(example_, nullptr);
    setEntryEnabled(RuleCategoryType::analytics, "Analytics:mkt_tok", false);
    EXPECT_EQ(engine().shouldStripParam("mkt_tok", *example_), "Analytics:mkt_.*");
    setEntryEnabled(RuleCategoryType::analytics, "Analytics:mkt_.*", false);
    EXPECT_FALSE(engine().shouldStripParam("mkt_tok", *example_));
}

TEST_F(RulesEngineQueryTest, ReferralRulesHangOnTheReferralCategoryAlone) {
    ASSERT_NE(example_, nullptr);
    setCategoryEnabled(RuleCategoryType::analytics, false);
    EXPECT_FALSE(engine().shouldStripParam("utm_source", *example_));
    EXPECT_EQ(engine().shouldStripParam("tag", *example_), "Referral Marketing:tag");

    setCategoryEnabled(RuleCategoryType::analytics, true);
    setCategoryEnabled(RuleCategoryType::referralMarketing, false);
    EXPECT_FALSE(engine().shouldStripParam("tag", *example_));
    EXPECT_EQ(engine().shouldStripParam("utm_source", *example_), "Analytics:utm_source");
}

TEST_F(RulesEngineQueryTest, FallbackRulesFollowTheirSwitchesInOrder) {
    struct Case {
        std::string name;
        std::optional<std::string> ruleID;
        RuleCategoryType category = RuleCategoryType::analytics;
    };
    const Case cases[] = {
        {"utm_source", "Analytics:utm_*"},
        {"UTM_Whatever", "Analytics:utm_*"},
        {"utm_", "Analytics:utm_*"},
        {"FBCLID", "Social Media:fbclid", RuleCategoryType::socialMedia},
        {"gclid", "Advertising:gclid", RuleCategoryType::advertising},
        {"_hsenc", "Email Marketing:_hsenc", RuleCategoryType::emailMarketing},
        {"si", "Analytics:si"},
        {"sid", std::nullopt},
        {"xutm_source", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = engine().shouldStripParamFallback(c.name);
        ASSERT_EQ(found.has_value(), c.ruleID.has_value()) << c.name;
        EXPECT_EQ(engine().hasFallbackStripRule(c.name), c.ruleID.has_value());
        if (found) {
            EXPECT_EQ(found->ruleID, *c.ruleID);
            EXPECT_EQ(found->category, c.category);
        }
    }

    // With the UTM entry off, a later rule that also matches answers instead.
    engine().addCustomRule("utm_campaign", "Campaign", RuleCategoryType::custom);
    setEntryEnabled(RuleCategoryType::analytics, "Analytics:utm_*", false);
    EXPECT_FALSE(engine().shouldStripParamFallback("utm_source"));
    const auto custom = engine().shouldStripParamFallback("utm_campaign");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->ruleID, "Custom:utm_campaign");
    EXPECT_EQ(custom->category, RuleCategoryType::custom);

    setCategoryEnabled(RuleCategoryType::custom, false);
    EXPECT_FALSE(engine().shouldStripParamFallback("utm_campaign"));
    setCategoryEnabled(RuleCategoryType::socialMedia, false);
    EXPECT_FALSE(engine().shouldStripParamFallback("fbclid"));
}

TEST_F(RulesEngineQueryTest, RuleSwitchesFollowTheCategoryAndItsCurrentList) {
    RuleCategory* analytics = categoryOf(engine(), RuleCategoryType::analytics);
    EXPECT_TRUE(engine().isRuleEnabled("Analytics:utm_source", RuleCategoryType::analytics));
    EXPECT_TRUE(engine().isRuleEnabled("Analytics:no-such-rule", RuleCategoryType::analytics));
    setEntryEnabled(RuleCategoryType::analytics, "Analytics:utm_source", false);
    EXPECT_FALSE(engine().isRuleEnabled("Analytics:utm_source", RuleCategoryType::analytics));
    // Ids are case-sensitive.
    EXPECT_TRUE(engine().isRuleEnabled("analytics:utm_source", RuleCategoryType::analytics));
    analytics->setIsEnabled(false);
    EXPECT_FALSE(engine().isCategoryEnabled(RuleCategoryType::analytics));
    EXPECT_FALSE(engine().isRuleEnabled("Analytics:no-such-rule", RuleCategoryType::analytics));
    analytics->setIsEnabled(true);

    // The interface may replace a category's list; lookups follow the new list.
    auto replacement = std::make_shared<RuleEntry>(std::nullopt, "utm_source", "utm_source",
                                                   RuleCategoryType::analytics,
                                                   RuleEntry::RuleSource::custom, true);
    analytics->setRules({replacement});
    EXPECT_TRUE(engine().isRuleEnabled("Analytics:utm_source", RuleCategoryType::analytics));
    replacement->setIsEnabled(false);
    EXPECT_FALSE(engine().isRuleEnabled("Analytics:utm_source", RuleCategoryType::analytics));
    analytics->setRules({});
    EXPECT_TRUE(engine().isRuleEnabled("Analytics:utm_source", RuleCategoryType::analytics));
    EXPECT_TRUE(engine().hasFallbackStripRule("utm_x"));  // no entry: the rule is on
}

TEST_F(RulesEngineQueryTest, ExtractRedirectionDecodesGroupOneAndWantsAWebLink) {
    ASSERT_NE(wrapper_, nullptr);
    struct Case {
        std::string url;
        std::optional<std::string> target;
    };
    const Case cases[] = {
        {"https://out.example.net/r?u=https%3A%2F%2Fnews.example.org%2Fa%3Fb%3D1",
         "https://news.example.org/a?b=1"},
        {"https://out.example.net/r?x=1&u=HTTP://Site.example/Path", "HTTP://Site.example/Path"},
        // A relative target is passed over for the next pattern.
        {"https://out.example.net/r?u=%2Flocal&to=https%3A%2F%2Ftarget.example%2F",
         "https://target.example/"},
        // An invalid escape leaves the captured text undecoded; its stray "%"
        // is escaped, as the target must be a valid URL.
        {"https://out.example.net/s?to=https://t.example/100%", "https://t.example/100%25"},
        {"https://out.example.net/r?u=javascript%3Aalert(1)", std::nullopt},
        // The pattern without a group never answers.
        {"https://out.example.net/plain?u=https://x.example/", std::nullopt},
        {"https://out.example.net/r?v=1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine().extractRedirection(c.url, *wrapper_), c.target) << c.url;
    }
    setCategoryEnabled(RuleCategoryType::redirectUnwrapping, false);
    EXPECT_FALSE(engine().extractRedirection(cases[0].url, *wrapper_));
}

TEST_F(RulesEngineQueryTest, RawRulesRemoveEveryOccurrence) {
    ASSERT_NE(example_, nullptr);
    EXPECT_EQ(engine().applyRawRules("https://example.com/p/ref=ab1/q/REF=cd2?x=1", *example_),
              "https://example.com/p/q?x=1");
    EXPECT_EQ(engine().applyRawRules("https://amazon.com/ref=ab1", *amazon_),
              "https://amazon.com/ref=ab1");                 // a provider without raw rules
    setCategoryEnabled(RuleCategoryType::analytics, false);  // no switch is consulted
    EXPECT_EQ(engine().applyRawRules("https://example.com/ref=1", *example_),
              "https://example.com");
}

TEST_F(RulesEngineQueryTest, RecordMatchCountsCategoryAndFirstEntryOfTheId) {
    RuleCategory* analytics = categoryOf(engine(), RuleCategoryType::analytics);
    RuleEntry* utm = entryOf(engine(), RuleCategoryType::analytics, "Analytics:utm_source");
    engine().recordMatch("Analytics:utm_source", RuleCategoryType::analytics);
    engine().recordMatch("Analytics:utm_source", RuleCategoryType::analytics);
    engine().recordMatch("Analytics:unknown", RuleCategoryType::analytics);
    EXPECT_EQ(analytics->matchCount(), 3);
    EXPECT_EQ(utm->matchCount(), 2);
    EXPECT_EQ(analytics->totalMatchCount(), 2);

    // The same id twice in one category: only the first entry counts.
    auto first = std::make_shared<RuleEntry>(std::nullopt, "dup", "dup", RuleCategoryType::custom,
                                             RuleEntry::RuleSource::custom, true);
    auto second = std::make_shared<RuleEntry>(std::nullopt, "dup", "dup", RuleCategoryType::custom,
                                              RuleEntry::RuleSource::custom, true);
    categoryOf(engine(), RuleCategoryType::custom)->setRules({first, second});
    engine().recordMatch("Custom:dup", RuleCategoryType::custom);
    EXPECT_EQ(first->matchCount(), 1);
    EXPECT_EQ(second->matchCount(), 0);

    // A count at the largest value stays there.
    utm->setMatchCount(std::numeric_limits<std::int64_t>::max());
    engine().recordMatch("Analytics:utm_source", RuleCategoryType::analytics);
    EXPECT_EQ(utm->matchCount(), std::numeric_limits<std::int64_t>::max());

    fixture_.defaults->setBool(StatsTracker::kCollectionEnabledKey, false);
    engine().recordMatch("Analytics:utm_source", RuleCategoryType::analytics);
    EXPECT_EQ(analytics->matchCount(), 4);
    // Nothing is written to the store by counting.
    EXPECT_FALSE(fixture_.defaults->contains(RulesEngine::matchCountsKey));
}

TEST(RulesEngineEmptyQueryTest, AnEngineWithoutCategoriesCountsNothing) {
    testing::EngineFixture f;
    f.engine->recordMatch("Analytics:utm_*", RuleCategoryType::analytics);
    EXPECT_THAT(f.engine->categories.get(), IsEmpty());
    EXPECT_TRUE(f.engine->isRuleEnabled("x", RuleCategoryType::custom));
}

}  // namespace
}  // namespace scourlet
