// Whom the programs trust: a signing key judged against the keysets they
// carry, one for rules releases and one for catalogs, and against the keyset
// the maintainer named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Keyset.h"

namespace scourlet::signtool {
namespace {

// What the programs carry: the rule feed's keyset and the catalog's, and a
// key both trust.
const NamedKeyset kRules{"res/rule-feed-keys.json", {{"rules-2026", "R"}, {"shared", "S"}}};
// Both keysets hold "shared" under the same key, so it is trusted for either kind.
const NamedKeyset kCatalog{"res/privacy-services-keys.json",
                           {{"catalog-2026", "C"}, {"shared", "S"}}};

// Messages shared by several cases below, matched exactly as untrustedBecause returns them.
const std::string kNewKeyForRules =
    "the programs do not trust the key \"rules-2027\": the rule feed's keyset that they carry, "
    "res/rule-feed-keys.json, which they check rules releases with, does not hold it";
// Said when a key of the other kind is used: the keyset of the right kind does not hold it.
const std::string kCatalogKeyForRules =
    "the key \"catalog-2026\" is the catalog's: the programs trust it for catalogs (the catalog's "
    "keyset res/privacy-services-keys.json holds it), not for rules releases, which they check "
    "with the rule feed's keyset res/rule-feed-keys.json alone";
// Said when the keyset given holds a key that is only in the keyset of the other kind.
const std::string kCatalogCopy =
    "the keyset keys.json is a copy of the catalog's keyset, not of the rule feed's keyset: it "
    "holds \"catalog-2026\" of res/privacy-services-keys.json";

// An empty causes list means the key is trusted; otherwise every cause must match in order.
TEST(KeysetTrust, AKeyIsTrustedOnlyByTheKeysetOfItsKindThatTheProgramsCarry) {
    const struct {
        const char* name;
        KeysetKind kind;
        PrivacyServicesCatalog::Keyset given;
        std::string keyID;
        std::string publicKey;
        std::vector<std::string> causes;
        // Most cases give a copy named keys.json; one names the carried catalog keyset itself,
        // which changes the last cause.
        std::string shown = "keys.json";  // how the keyset given is named
    } cases[] = {
        {"the rule feed's key, in a copy of its keyset",
         KeysetKind::rules,
         kRules.keys,
         "rules-2026",
         "R",
         {}},
        {"a key both keysets hold, in a keyset of it alone",
         KeysetKind::catalog,
         {{"shared", "S"}},
         "shared",
         "S",
         {}},
        {"a new key, added to a copy of the rule feed's keyset",
         KeysetKind::rules,
         {{"rules-2026", "R"}, {"rules-2027", "N"}},
         "rules-2027",
         "N",
         {kNewKeyForRules}},
        {"another key under an id the programs hold",
         KeysetKind::rules,
         {{"rules-2026", "N"}},
         "rules-2026",
         "N",
         {"the rule feed's keyset that the programs carry, res/rule-feed-keys.json, holds another "
          "key as \"rules-2026\""}},
        {"the catalog's key for rules, with the catalog's keyset",
         KeysetKind::rules,
         kCatalog.keys,
         "catalog-2026",
         "C",
         {kCatalogKeyForRules, kCatalogCopy}},
        {"a new key for rules, added to a copy of the catalog's keyset",
         KeysetKind::rules,
         {{"catalog-2026", "C"}, {"rules-2027", "N"}, {"shared", "S"}},
         "rules-2027",
         "N",
         {kNewKeyForRules, kCatalogCopy}},
        {"the catalog's key for rules, with the catalog's keyset itself",
         KeysetKind::rules,
         kCatalog.keys,
         "catalog-2026",
         "C",
         {kCatalogKeyForRules,
          "the keyset res/privacy-services-keys.json is the catalog's keyset that the programs "
          "carry, not the rule feed's keyset"},
         "res/privacy-services-keys.json"},
        {"a trusted key, added to a copy of the catalog's keyset",
         KeysetKind::rules,
         {{"catalog-2026", "C"}, {"rules-2026", "R"}},
         "rules-2026",
         "R",
         {kCatalogCopy}},
        {"a new key for a catalog, added to a copy of the rule feed's keyset",
         KeysetKind::catalog,
         {{"catalog-2027", "N"}, {"rules-2026", "R"}},
         "catalog-2027",
         "N",
         {"the programs do not trust the key \"catalog-2027\": the catalog's keyset that they "
          "carry, res/privacy-services-keys.json, which they check catalogs with, does not hold it",
          "the keyset keys.json is a copy of the rule feed's keyset, not of the catalog's keyset: "
          "it holds \"rules-2026\" of res/rule-feed-keys.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The keyset of the kind checked is passed as the one carried for that kind and the other
        // as the other kind's, so catalog cases swap kRules and kCatalog.
        const bool rules = c.kind == KeysetKind::rules;
        EXPECT_EQ(untrustedBecause(c.kind, rules ? kRules : kCatalog, rules ? kCatalog : kRules,
                                   {c.shown, c.given}, c.keyID, c.publicKey),
                  c.causes);
    }
}

}  // namespace
}  // namespace scourlet::signtool
