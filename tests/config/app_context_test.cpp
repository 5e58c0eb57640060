/*
 * Checks the context record that the build produces from the product settings and an asset table,
 * then the keyed hashing and maps inside it. Most tests read one shared record that is built at
 * first use, while those about ownership, other settings or hash keys build their own. Hash keys
 * belong to a thread: its first map draws them from a random source and later maps raise the first
 * key by one. Tests that need a known starting point therefore run on a new thread, and the others
 * compare keys relative to the first one they see.
 */
#include "config/app_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "config/build_settings.h"
#include "config/window_icon.h"

namespace vespera {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Built at the first call and then shared read-only by the tests. That build also takes five keys
// from the calling thread's sequence, so no test may count on the absolute key values of the main
// thread.
const AppContext& system_context() {
    static const AppContext context = build_app_context(AssetTable{});
    return context;
}

// The describe overloads turn a field into text so that one table can hold fields of many types.
// Text is put in quotes, which keeps an empty string, shown as a pair of quotes, apart from an
// absent one.
std::string describe(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "absent"; }
std::string describe(const std::optional<std::string_view>& text) {
    return text ? "\"" + std::string(*text) + "\"" : "absent";
}
std::string describe(const std::string& text) { return "\"" + text + "\""; }
std::string describe(std::string_view text) { return "\"" + std::string(text) + "\""; }
// Do not pass a string literal to describe: a pointer converts to bool by a standard conversion,
// which wins over building a std::string, so the result would be "on". The rows below pass
// literals directly for that reason.
std::string describe(bool value) { return value ? "on" : "off"; }
std::string describe(std::uint32_t value) { return std::to_string(value); }
std::string describe(const DmgSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }
std::string describe(const DmgPosition& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
// Takes the optionals of other types and tells only whether there is a value. For optional text
// the two plain overloads above match equally well and are preferred over a template, so their
// content is still shown.
template <class T>
std::string describe(const std::optional<T>& value) {
    return value ? "present" : "absent";
}

// Every single-valued field becomes a row of name, actual text and expected text. A field added to
// the record is not covered until it gets a row here.
TEST(AppContextTest, RecordHoldsTheValuesOfThisApplication) {
    const AppConfiguration& c = system_context().configuration;
    const ApplicationSettings& app = c.application;
    const SecuritySettings& security = app.security;
    const BuildSettings& build = c.build;
    const PackagingSettings& p = c.packaging;
    const WindowsInstallerSettings& win = p.windowsInstaller;
    const LinuxPackageSettings& lnx = p.linuxPackages;
    const MacosBundleSettings& mac = p.macosBundle;
    const IosBundleSettings& ios = p.iosBundle;
    const AndroidBundleSettings& android = p.androidBundle;
    const PackageIdentity& identity = system_context().packageIdentity;

    struct Case {
        const char* field;
        std::string actual;
        std::string expected;
    };
    // The expected column uses the format of describe, so text carries its inner quotes: version
    // is "1.0.0" in quotes as a setting but bare as a parsed version, which is printed by
    // to_string. Variants are tested for their alternative before a value is taken, since std::get
    // throws on the wrong one. The authors are an empty text, not an absent one.
    const Case cases[] = {
        {"schemaReference", describe(c.schemaReference), "absent"},
        {"displayName", describe(c.displayName), "\"Vespera\""},
        {"executableName", describe(c.executableName), "absent"},
        {"version", describe(c.version), "\"1.0.0\""},
        {"appIdentifier", describe(c.appIdentifier), describe(build_settings::APP_IDENTIFIER)},
        {"trayIcon", describe(app.trayIcon), "absent"},
        {"theme", describe(app.theme), "absent"},
        {"privateApiEnabled", describe(app.privateApiEnabled), "off"},
        {"globalPageObject", describe(app.globalPageObject), "off"},
        {"linuxAppIdEnabled", describe(app.linuxAppIdEnabled), "off"},
        {"contentSecurityPolicy", describe(security.contentSecurityPolicy), "absent"},
        {"devContentSecurityPolicy", describe(security.devContentSecurityPolicy), "absent"},
        {"freezeObjectPrototype", describe(security.freezeObjectPrototype), "off"},
        {"cspRewriteDisabled", std::holds_alternative<bool>(security.cspRewriteDisabled)
                                   ? describe(std::get<bool>(security.cspRewriteDisabled))
                                   : "a list",
         "off"},
        {"assetProtocolEnabled", describe(security.assetProtocolEnabled), "off"},
        {"bridgePattern", describe(bridge_pattern_name(security.bridgePattern)), "\"brownfield\""},
        {"responseHeaders", describe(security.responseHeaders), "absent"},
        {"runnerCommand", describe(build.runnerCommand), "absent"},
        {"devCommand", describe(build.devCommand), "absent"},
        {"buildCommand", describe(build.buildCommand), "absent"},
        {"packageCommand", describe(build.packageCommand), "absent"},
        {"features", describe(build.features), "absent"},
        {"devSource", describe(build.devSource), "absent"},
        {"watchDisabled", describe(build.watchDisabled), "off"},
        {"compressAssets", describe(build.compressAssets), "on"},
        {"bundleActive", describe(p.bundleActive), "on"},
        {"bundleTargets", std::holds_alternative<AllBundleTargets>(p.bundleTargets) ? "all" : "some", "all"},
        {"updateArtifactsEnabled", describe(p.updateArtifactsEnabled), "off"},
        {"bundlePublisher", describe(p.bundlePublisher), "absent"},
        {"bundleHomepage", describe(p.bundleHomepage), "absent"},
        {"bundleResources", describe(p.bundleResources), "absent"},
        {"bundleCopyright", describe(p.bundleCopyright), "absent"},
        {"bundleLicense", describe(p.bundleLicense), "absent"},
        {"bundleLicenseFile", describe(p.bundleLicenseFile), "absent"},
        {"bundleCategory", describe(p.bundleCategory), "absent"},
        {"fileAssociations", describe(p.fileAssociations), "absent"},
        {"shortDescription", describe(p.shortDescription), "absent"},
        {"longDescription", describe(p.longDescription), "absent"},
        {"useLocalTools", describe(p.useLocalTools), "off"},
        {"externalPrograms", describe(p.externalPrograms), "absent"},
        {"windowsDigestAlgorithm", describe(win.windowsDigestAlgorithm), "absent"},
        {"windowsCertificateThumbprint", describe(win.windowsCertificateThumbprint), "absent"},
        {"windowsTimestampUrl", describe(win.windowsTimestampUrl), "absent"},
        {"windowsMsiInstaller", describe(win.windowsMsiInstaller), "absent"},
        {"windowsExeInstaller", describe(win.windowsExeInstaller), "absent"},
        {"windowsSignCommand", describe(win.windowsSignCommand), "absent"},
        {"windowsWebviewRuntimeInstall",
         win.windowsWebviewRuntimeInstall == WebviewRuntimeInstall::DownloadBootstrapper ? "download" : "other",
         "download"},
        {"windowsAllowDowngrades", describe(win.windowsAllowDowngrades), "on"},
        {"appImageBundleMediaFramework", describe(lnx.appImageBundleMediaFramework), "off"},
        {"debianDepends", describe(lnx.debianDepends), "absent"},
        {"debianDesktopTemplate", describe(lnx.debianDesktopTemplate), "absent"},
        {"debianChangelog", describe(lnx.debianChangelog), "absent"},
        {"rpmDepends", describe(lnx.rpmDepends), "absent"},
        {"rpmRelease", describe(lnx.rpmRelease), "\"1\""},
        {"rpmEpoch", describe(lnx.rpmEpoch), "0"},
        {"rpmDesktopTemplate", describe(lnx.rpmDesktopTemplate), "absent"},
        {"macosFrameworks", describe(mac.macosFrameworks), "absent"},
        {"macosBundleVersion", describe(mac.macosBundleVersion), "absent"},
        {"macosBundleName", describe(mac.macosBundleName), "absent"},
        {"macosMinimumSystemVersion", describe(mac.macosMinimumSystemVersion), "\"10.13\""},
        {"macosSigningIdentity", describe(mac.macosSigningIdentity), "absent"},
        {"macosProviderShortName", describe(mac.macosProviderShortName), "absent"},
        {"macosEntitlements", describe(mac.macosEntitlements), "absent"},
        {"macosHardenedRuntime", describe(mac.macosHardenedRuntime), "on"},
        {"macosInfoPlist", describe(mac.macosInfoPlist), "absent"},
        {"dmgBackground", describe(mac.dmgBackground), "absent"},
        {"dmgWindowSize", describe(mac.dmgWindowSize), "660x400"},
        {"dmgWindowPosition", describe(mac.dmgWindowPosition), "absent"},
        {"dmgAppPosition", describe(mac.dmgAppPosition), "(180, 170)"},
        {"dmgApplicationsLinkPosition", describe(mac.dmgApplicationsLinkPosition), "(480, 170)"},
        {"iosTemplate", describe(ios.iosTemplate), "absent"},
        {"iosFrameworks", describe(ios.iosFrameworks), "absent"},
        {"iosDevelopmentTeam", describe(ios.iosDevelopmentTeam), "absent"},
        {"iosBundleVersion", describe(ios.iosBundleVersion), "absent"},
        {"iosMinimumSystemVersion", describe(ios.iosMinimumSystemVersion), "\"15.0\""},
        {"iosInfoPlist", describe(ios.iosInfoPlist), "absent"},
        {"androidMinimumSdkVersion", describe(android.androidMinimumSdkVersion), "24"},
        {"androidVersionCode", describe(android.androidVersionCode), "absent"},
        {"androidAutoIncrementVersionCode", describe(android.androidAutoIncrementVersionCode), "off"},
        {"androidManifestTemplate", describe(android.androidManifestTemplate), "absent"},
        {"PackageIdentity.name", describe(identity.name), "\"Vespera\""},
        {"PackageIdentity.version", identity.version.to_string(), "1.0.0"},
        {"PackageIdentity.authors", describe(identity.authors), "\"\""},
        {"PackageIdentity.description", describe(identity.description), "\"Vespera for Windows\""},
        {"packageName", describe(identity.packageName), "\"vespera-desktop\""},
        {"appIcon", describe(system_context().appIcon), "absent"},
        {"pluginPageScripts", describe(system_context().pluginPageScripts), "absent"},
    };
    // EXPECT rather than ASSERT, so that one run reports every field that differs, each under its
    // own name.
    for (const Case& item : cases) {
        EXPECT_EQ(item.actual, item.expected) << item.field;
    }

    // The lists and maps, all empty but the icons.
    EXPECT_THAT(app.declaredWindows, IsEmpty());
    EXPECT_THAT(security.accessGrants, IsEmpty());
    // ASSERT stops the test here if the scope holds the other alternative; the std::get on the
    // next line would throw.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(security.assetProtocolScope));
    EXPECT_THAT(std::get<std::vector<std::string>>(security.assetProtocolScope), IsEmpty());
    EXPECT_THAT(build.extraWatchFolders, IsEmpty());
    EXPECT_THAT(c.pluginSettings, IsEmpty());
    EXPECT_THAT(lnx.appImageFiles, IsEmpty());
    EXPECT_THAT(lnx.debianFiles, IsEmpty());
    EXPECT_THAT(lnx.rpmFiles, IsEmpty());
    EXPECT_THAT(mac.macosFiles, IsEmpty());
    // ElementsAre also checks the order, so moving an icon within the list fails the test.
    EXPECT_THAT(p.bundleIcons, ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                           "icons/icon.icns", "icons/icon.ico"));
}

TEST(AppContextTest, NameAndVersionComeTwiceInTheirOwnForms) {
    const AppContext& context = system_context();
    ASSERT_TRUE(context.configuration.displayName.has_value());
    const std::string& displayName = *context.configuration.displayName;
    const std::string& packageName = context.packageIdentity.name;
    EXPECT_EQ(displayName, "Vespera");
    EXPECT_EQ(packageName, "Vespera");
    // Equal text at different addresses shows that the two names are separate strings, and the
    // next check shows that the record does not point into the constant. The cast to const void*
    // makes a failure print addresses instead of the same word twice.
    EXPECT_NE(static_cast<const void*>(displayName.data()), static_cast<const void*>(packageName.data()));
    EXPECT_NE(static_cast<const void*>(displayName.data()), build_settings::PRODUCT_NAME.data());

    // The configuration keeps the version as text, while the package identity holds the parsed
    // numbers with two empty identifier lists. The extra parentheses around SemVer below keep the
    // macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(context.configuration.version, std::optional<std::string>("1.0.0"));
    EXPECT_EQ(context.packageIdentity.version, (SemVer{1, 0, 0, {}, {}}));
}

TEST(AppContextTest, FrontendSourceIsTheParsedRootOfTheHost) {
    // The result is a pointer that may be null, so it is asserted before the first use.
    const ParsedUrl* source = frontend_source_url(system_context().configuration.build);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->url_text(), "https://" + std::string(build_settings::APP_HOST) + "/");
    EXPECT_EQ(source->url_scheme(), "https");
    // The host compares byte for byte with the setting, so the setting must be normalised.
    EXPECT_EQ(source->url_host(), std::optional<std::string_view>(build_settings::APP_HOST));
    // The setting holds only a host, and the slash added behind it becomes the root path. Query
    // and port must be absent, which is not the same as an empty query or a filled-in default
    // port.
    EXPECT_EQ(source->url_path(), "/");
    EXPECT_EQ(source->url_query(), std::nullopt);
    EXPECT_EQ(source->port(), std::nullopt);
}

TEST(AppContextTest, OtherSettingsFlowIntoTheirFields) {
    // Values that differ from the built-in ones in every setting show that the build uses its
    // argument. The order is name, version, identifier, host.
    const AppContext context = build_app_context_from(
        ProductSettings{"Aurora", "2.10.3-beta.1+exp.sha", "org.example.aurora", "app.example"}, AssetTable{});
    EXPECT_EQ(context.configuration.displayName, std::optional<std::string>("Aurora"));
    EXPECT_EQ(context.packageIdentity.name, "Aurora");
    EXPECT_EQ(context.configuration.appIdentifier, "org.example.aurora");
    EXPECT_EQ(context.configuration.version, std::optional<std::string>("2.10.3-beta.1+exp.sha"));
    // 2.10.3-beta.1+exp.sha splits into 2, 10 and 3, then "beta" and "1" after the hyphen, then
    // "exp" and "sha" after the plus. The two-digit 10 shows that whole numbers are read and not
    // single digits.
    EXPECT_EQ(context.packageIdentity.version, (SemVer{2, 10, 3, {"beta", "1"}, {"exp", "sha"}}) )
        << "identifiers are split at dots";
    const ParsedUrl* source = frontend_source_url(context.configuration.build);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->url_text(), "https://app.example/");
}

TEST(AppContextTest, DefaultWindowIconRefersToTheOpaqueStaticPixels) {
    const AppContext& context = system_context();
    ASSERT_TRUE(context.defaultWindowIcon.has_value());
    const RgbaImage& icon = *context.defaultWindowIcon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    const auto bytes = icon.bytes();
    // 32 by 32 pixels of four bytes each make 4096.
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes.data(), DEFAULT_WINDOW_ICON_RGBA.data()) << "the record must refer to the pixels, not copy them";
    // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4. Dividing the
    // index by 4 gives the pixel: 3 is pixel 0 and 7 is pixel 1.
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        ASSERT_EQ(bytes[i], 255) << "alpha of pixel " << i / 4;
    }
    // An icon that is one colour throughout would mean the decoding lost the picture.
    bool varied = false;
    // Compares the three colour bytes of each later pixel with those of the first and stops at the
    // first difference. Alpha is left out because it is 255 throughout.
    for (std::size_t i = 4; i < bytes.size() && !varied; i += 4) varied = std::memcmp(&bytes[i], &bytes[0], 3) != 0;
    EXPECT_TRUE(varied);
}

TEST(AppContextTest, TheSystemAssetTableFindsAndListsNothing) {
    const AssetTable* assets = system_context().assets.get();
    ASSERT_NE(assets, nullptr);
    // prepare_assets is called before the lookups and must not make anything appear in an empty
    // table.
    assets->prepare_assets();
    // The empty path and "/" are included because a lookup that fell back to a start page would
    // answer them; here they must miss like any other path.
    for (std::string_view path : {"index.html", "", "/", "/index.html", "icons/32x32.png"}) {
        EXPECT_EQ(assets->find_asset(path), std::nullopt) << path;
        EXPECT_TRUE(assets->find_csp_hashes(path).empty()) << path;
    }
    EXPECT_TRUE(assets->list_assets().empty());
}

TEST(AppContextTest, TheGivenAssetTableIsTheOneTheRecordOwns) {
    // Static storage keeps the array alive longer than the table and the hashes read through it.
    static constexpr CspHash GLOBAL[] = {{CspHashKind::Script, "'sha256-abc='"}};
    const AppContext context = build_app_context(AssetTable({}, GLOBAL, {}));
    ASSERT_NE(context.assets, nullptr);
    // The table has no entry for this page, so only the global hash comes back. Finding exactly
    // that one shows that the record holds the table passed in and not an empty one.
    const CspHashes hashes = context.assets->find_csp_hashes("index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(*hashes.begin(), GLOBAL[0]);
}

TEST(AppContextTest, AccessControlIsTheBuiltInOne) {
    const AccessControl& acl = system_context().accessControl;
    EXPECT_EQ(acl, build_access_control());
    // The equality above would still hold if the builder lost an entry, since both sides come from
    // it. The fixed count catches that.
    EXPECT_EQ(acl.catalog.size(), 11u);
    EXPECT_EQ(acl.grants, GrantTables{});
    EXPECT_FALSE(acl.hasAppManifest);
}

// The five keyed maps of one record, in the order the build makes them.
std::vector<HashKeys> map_keys(const AppContext& context) {
    const AppConfiguration& c = context.configuration;
    // The tests below rely on this order: the keys of one record must read k0, k0 + 1 up to k0 +
    // 4. Exchanging two entries, or making the maps in another order, breaks the sequence.
    return {
        c.packaging.linuxPackages.appImageFiles.hash_function().keys(),
        c.packaging.linuxPackages.debianFiles.hash_function().keys(),
        c.packaging.linuxPackages.rpmFiles.hash_function().keys(),
        c.packaging.macosBundle.macosFiles.hash_function().keys(),
        c.pluginSettings.hash_function().keys(),
    };
}

TEST(AppContextTest, TwoBuildsAreEqualButForTheirHashKeys) {
    const AppContext first = build_app_context(AssetTable{});
    const AppContext second = build_app_context(AssetTable{});
    // The two configurations hold maps with different hash keys, so this equality also requires
    // that the keys take no part in the comparison.
    EXPECT_EQ(first.configuration, second.configuration);
    EXPECT_EQ(first.defaultWindowIcon, second.defaultWindowIcon);
    EXPECT_EQ(first.appIcon, second.appIcon);
    EXPECT_EQ(first.packageIdentity, second.packageIdentity);
    EXPECT_EQ(first.accessControl, second.accessControl);
    EXPECT_EQ(first.pluginPageScripts, second.pluginPageScripts);
    ASSERT_NE(first.assets, nullptr);
    ASSERT_NE(second.assets, nullptr);
    // The tables are compared by address: each record must own one of its own.
    EXPECT_NE(first.assets.get(), second.assets.get());

    // Within a thread every map takes the next first key; the second key stays.
    const std::vector<HashKeys> a = map_keys(first);
    const std::vector<HashKeys> b = map_keys(second);
    std::vector<HashKeys> expected;
    // The start is random, so the expected list is derived from the first key seen. Five maps per
    // record give ten keys: the first record has k0 to k0 + 4 and the second goes on with k0 + 5
    // to k0 + 9. No other keyed map may be made on this thread between the two builds.
    for (std::uint64_t i = 0; i < 10; ++i) expected.push_back({a[0].k0 + i, a[0].k1});
    std::vector<HashKeys> all = a;
    all.insert(all.end(), b.begin(), b.end());
    EXPECT_THAT(all, ElementsAreArray(expected));
}

TEST(AppContextTest, EveryBuildingThreadDrawsKeysOfItsOwn) {
    const std::vector<HashKeys> here = map_keys(build_app_context(AssetTable{}));
    std::vector<HashKeys> there;
    // The new thread has no keys yet, so its first map has to draw them. `there` is read only
    // after the join.
    std::thread([&] { there = map_keys(build_app_context(AssetTable{})); }).join();
    ASSERT_EQ(there.size(), 5u);
    // The second key stays fixed within a thread, so a different one means a separate draw. Two
    // random 64-bit values agree by chance once in 2^64 cases.
    EXPECT_NE(there[0].k1, here[0].k1);
    EXPECT_NE(there[0].k0, here[0].k0);
}

std::atomic<int> fakeSourceCalls{0};

// Stands in for the random source with predictable output: the bytes are 1, 2, 3 and so on, which
// lets the test compute the resulting keys. The call counter sits outside because a plain function
// has no captures.
bool counting_source(std::span<std::byte> out) {
    ++fakeSourceCalls;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(i + 1);
    return true;
}

TEST(AppContextTest, KeysAreDrawnOnceAtTheFirstMapAndThenRaised) {
    std::vector<HashKeys> keys;
    // A new thread is needed because the main thread may already have its keys, and then
    // counting_source would not be called.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) keys.push_back(make_keyed_text_map<int>(counting_source).hash_function().keys());
    }).join();
    // Three maps but one call: the second and third map reuse the drawn keys.
    EXPECT_EQ(fakeSourceCalls.load(), 1);
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    const unsigned char low[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char high[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    // The first eight bytes form k0 and the next eight k1, both in the byte order of the machine.
    // On a little-endian one k0 is 0x0807060504030201, and the three maps get first keys ending in
    // 01, 02 and 03 with the same k1.
    std::memcpy(&k0, low, 8);
    std::memcpy(&k1, high, 8);
    EXPECT_THAT(keys, ElementsAre(HashKeys{k0, k1}, HashKeys{k0 + 1, k1}, HashKeys{k0 + 2, k1}));
}

TEST(AppContextTest, SipHashMatchesTheReferenceVectors) {
    // Key 00 01 .. 0f; message 00 01 .. (n - 1); SipHash-2-4 as published with the algorithm.
    HashKeys keys;
    const unsigned char keyBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::memcpy(&keys.k0, keyBytes, 8);
    std::memcpy(&keys.k1, keyBytes + 8, 8);
    std::string message;
    for (char i = 0; i < 16; ++i) message.push_back(i);
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    // SipHash reads words of eight bytes. Length 0 has no input at all, 1 only a tail, 8 one full
    // word with an empty tail, and 15 one full word with the longest tail of seven bytes.
    const Case cases[] = {
        {0, 0x726fdb47dd0e0e31ULL},
        {1, 0x74f839c593dc67fdULL},
        {8, 0x93f5f5799a932462ULL},
        {15, 0xa129ca6149be45e5ULL},
    };
    for (const Case& item : cases) {
        // The last two arguments are the compression and final rounds, so 2 and 4 select the
        // published variant.
        EXPECT_EQ(sip_hash(std::string_view(message).substr(0, item.length), keys, 2, 4), item.expected)
            << item.length;
    }
    // The maps' hasher runs one compression and three final rounds, under both halves of the key.
    const std::string_view text = "icons/32x32.png";
    EXPECT_EQ(keyed_text_hash(text, keys), sip_hash(text, keys, 1, 3));
    // Guards the check above: if the round counts had no effect, both comparisons could not hold.
    EXPECT_NE(keyed_text_hash(text, keys), sip_hash(text, keys, 2, 4));
    EXPECT_NE(keyed_text_hash(text, keys), keyed_text_hash(text, HashKeys{keys.k0 + 1, keys.k1}));
    EXPECT_NE(keyed_text_hash(text, keys), keyed_text_hash(text, HashKeys{keys.k0, keys.k1 + 1}));
}

TEST(AppContextTest, KeyedMapsStoreAndFindByText) {
    // The first argument is the number of buckets and has to be given to reach the hasher behind
    // it. Starting from 0 makes the map grow during the hundred insertions, so entries must still
    // be found after being moved to new buckets.
    KeyedTextMap<int> map(0, KeyedTextHash(HashKeys{7, 9}));
    for (int i = 0; i < 100; ++i) map.emplace("key" + std::to_string(i), i);
    ASSERT_EQ(map.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(map.at("key" + std::to_string(i)), i);
    EXPECT_EQ(map.count("key100"), 0u);
    // Equality looks every entry up with the other map's own hasher, so maps with different keys
    // (and so different bucket orders) compare by content.
    KeyedTextMap<int> other(0, KeyedTextHash(HashKeys{8, 9}));
    other.insert(map.begin(), map.end());
    EXPECT_TRUE(map == other);
    // Same keys with one different value.
    other["key0"] = -1;
    EXPECT_FALSE(map == other);
    // The value is restored first, so that the missing key99 is the only difference left.
    other["key0"] = 0;
    other.erase("key99");
    EXPECT_FALSE(map == other);
    // Both maps have 100 entries again and the new one even carries the value of the erased one.
    // Only the key differs, so comparing sizes or values would not be enough.
    other["key100"] = 99;
    EXPECT_FALSE(map == other);
}

}  // namespace
}  // namespace vespera
