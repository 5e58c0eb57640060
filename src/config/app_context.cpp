#include "config/app_context.h"

#include <algorithm>
#include <utility>

#include "config/build_settings.h"
#include "config/window_icon.h"
#include "platform/fatal.h"

namespace vespera {

bool operator==(const RgbaImage& a, const RgbaImage& b) {
    const auto left = a.bytes();
    const auto right = b.bytes();
    return a.width == b.width && a.height == b.height && std::equal(left.begin(), left.end(), right.begin(), right.end());
}

ProductSettings compiled_product_settings() {
    return ProductSettings{
        .productName = build_settings::PRODUCT_NAME,
        .version = build_settings::VERSION,
        .appIdentifier = build_settings::APP_IDENTIFIER,
        .appHost = build_settings::APP_HOST,
    };
}

std::string frontend_source_text(std::string_view appHost) {
    std::string text = "https://";
    text += appHost;
    text += '/';
    return text;
}

AppContext build_app_context(AssetTable assets, const vespera::SourcePlace& where) {
    return build_app_context_from(compiled_product_settings(), std::move(assets), where);
}

// The steps run in a fixed order: both parses come before any catalog work, and the address
// before the version, so that of two bad values the address is the one reported.
AppContext build_app_context_from(const ProductSettings& settings, AssetTable assets,
                                  const vespera::SourcePlace& where) {
    // 1. Texts of their own for the configuration.
    std::string displayName(settings.productName);
    std::string versionText(settings.version);
    std::string appIdentifier(settings.appIdentifier);

    // 2. The address the application's pages come from.
    ParsedUrl frontendSource = require(parse_url(frontend_source_text(settings.appHost)), where);

    // 3. The bundle's icons.
    std::vector<std::string> bundleIcons(BUNDLE_ICON_PATHS.begin(), BUNDLE_ICON_PATHS.end());

    // 4. The packaging maps and values, then the plug-in settings; each map draws its keys here.
    PackageFileMap appImageFiles = make_keyed_text_map<std::string>();
    PackageFileMap debianFiles = make_keyed_text_map<std::string>();
    std::string rpmRelease(RPM_RELEASE);
    PackageFileMap rpmFiles = make_keyed_text_map<std::string>();
    PackageFileMap macosFiles = make_keyed_text_map<std::string>();
    std::string macosMinimumSystemVersion(MACOS_MINIMUM_SYSTEM_VERSION);
    std::string iosMinimumSystemVersion(IOS_MINIMUM_SYSTEM_VERSION);
    KeyedTextMap<JsonValue> pluginSettings = make_keyed_text_map<JsonValue>();

    // 5. The asset table gets a heap object of its own.
    auto boxedAssets = std::make_unique<AssetTable>(std::move(assets));

    // 6. The package's name, apart from displayName.
    std::string packageName(settings.productName);

    // 7. The package version, parsed from a scratch copy that lives until the end of the build.
    std::string versionScratch(settings.version);
    SemVer packageVersion = require(parse_semver(versionScratch), where);

    // 8. Access control: the catalog, empty grant tables and caches.
    AccessControl accessControl = build_access_control();

    // 9. Assembly; every setting not named here keeps its default.
    AppContext context;
    AppConfiguration& config = context.configuration;
    config.displayName = std::move(displayName);
    config.version = std::move(versionText);
    config.appIdentifier = std::move(appIdentifier);
    config.build.frontendSource = FrontendSource(std::move(frontendSource));
    config.pluginSettings = std::move(pluginSettings);

    PackagingSettings& packaging = config.packaging;
    packaging.bundleIcons = std::move(bundleIcons);
    LinuxPackageSettings& linuxPackages = packaging.linuxPackages;
    linuxPackages.appImageFiles = std::move(appImageFiles);
    linuxPackages.debianFiles = std::move(debianFiles);
    linuxPackages.rpmRelease = std::move(rpmRelease);
    linuxPackages.rpmEpoch = RPM_EPOCH;
    linuxPackages.rpmFiles = std::move(rpmFiles);
    MacosBundleSettings& macos = packaging.macosBundle;
    macos.macosFiles = std::move(macosFiles);
    macos.macosMinimumSystemVersion = std::move(macosMinimumSystemVersion);
    macos.macosHardenedRuntime = true;
    macos.dmgWindowSize = DMG_WINDOW_SIZE;
    macos.dmgAppPosition = DMG_APP_POSITION;
    macos.dmgApplicationsLinkPosition = DMG_APPLICATIONS_LINK_POSITION;
    packaging.iosBundle.iosMinimumSystemVersion = std::move(iosMinimumSystemVersion);
    packaging.androidBundle.androidMinimumSdkVersion = ANDROID_MINIMUM_SDK_VERSION;

    context.assets = std::move(boxedAssets);
    context.defaultWindowIcon = RgbaImage{
        .rgba = std::span<const std::uint8_t>(DEFAULT_WINDOW_ICON_RGBA),
        .width = DEFAULT_WINDOW_ICON_WIDTH,
        .height = DEFAULT_WINDOW_ICON_HEIGHT,
    };
    context.packageIdentity = PackageIdentity{
        .name = std::move(packageName),
        .version = std::move(packageVersion),
        .authors = PACKAGE_AUTHORS,
        .description = PACKAGE_DESCRIPTION,
        .packageName = PACKAGE_NAME,
    };
    context.accessControl = std::move(accessControl);
    return context;
}

}  // namespace vespera
