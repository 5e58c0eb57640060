#pragma once
// The application context: everything the application shell is told about this application,
// compiled in and built once at start by build_app_context.
//
// Owned texts are std::string (copied onto the heap by the build); texts that are constants of
// the program are std::string_view onto them. Optional settings are std::optional. The settings
// that this application leaves alone hold the shell's defaults.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include "platform/fatal.h"
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/access_control.h"
#include "config/assets.h"
#include "config/keyed_text_map.h"
#include "platform/semver.h"
#include "platform/url.h"

namespace vespera {

// ---------------------------------------------------------------------------------------------
// Application settings.

// A window the shell would create by itself when its event loop is ready.
struct WindowDescription {
    std::string label;
    std::string url;  // absolute, or relative to frontendSource
    std::optional<std::string> title;
    std::uint32_t width = 800;
    std::uint32_t height = 600;
    std::optional<std::uint32_t> minWidth;
    std::optional<std::uint32_t> minHeight;
    bool center = false;

    friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

struct TrayIconDescription {
    std::string iconPath;
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> tooltip;
    bool iconAsTemplate = false;
    bool menuOnLeftClick = true;

    friend bool operator==(const TrayIconDescription&, const TrayIconDescription&) = default;
};

// A content-security policy: one text, or directive to sources.
using ContentSecurityPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct AllowDenyPaths {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    friend bool operator==(const AllowDenyPaths&, const AllowDenyPaths&) = default;
};

// The file paths the shell's file-serving protocol may read: allowed paths, or allow and deny lists.
using AssetProtocolScope = std::variant<std::vector<std::string>, AllowDenyPaths>;

// Pages reach the command bridge directly.
struct BrownfieldBridge {
    friend bool operator==(const BrownfieldBridge&, const BrownfieldBridge&) = default;
};
// Pages reach the command bridge through an isolation frame served from a directory.
struct IsolationBridge {
    std::string directory;

    friend bool operator==(const IsolationBridge&, const IsolationBridge&) = default;
};
using BridgePattern = std::variant<BrownfieldBridge, IsolationBridge>;

inline constexpr std::string_view BRIDGE_PATTERN_BROWNFIELD = "brownfield";
inline constexpr std::string_view BRIDGE_PATTERN_ISOLATION = "isolation";

// "brownfield" or "isolation", as the shell's page scripts carry it.
inline std::string_view bridge_pattern_name(const BridgePattern& pattern) {
    return std::holds_alternative<BrownfieldBridge>(pattern) ? BRIDGE_PATTERN_BROWNFIELD : BRIDGE_PATTERN_ISOLATION;
}

// One grant of permissions to windows, webviews and pages. The shell resolves these with the
// permission catalog into the grant tables of AccessControl.
struct AccessGrant {
    std::string identifier;
    std::string description;
    bool ownPages = true;                 // the application's own pages
    std::vector<std::string> remoteUrls;  // URL patterns of remote pages
    std::vector<std::string> windows;     // window label patterns
    std::vector<std::string> webviews;    // webview label patterns
    std::vector<std::string> permissions; // permission references ("core:window:default")
    std::optional<std::vector<Platform>> platforms;

    friend bool operator==(const AccessGrant&, const AccessGrant&) = default;
};

// Header values for the responses the shell serves itself.
struct ResponseHeaders {
    std::optional<std::string> accessControlAllowCredentials;
    std::optional<std::string> accessControlAllowHeaders;
    std::optional<std::string> accessControlAllowMethods;
    std::optional<std::string> accessControlAllowOrigin;
    std::optional<std::string> accessControlExposeHeaders;
    std::optional<std::string> accessControlMaxAge;
    std::optional<std::string> crossOriginEmbedderPolicy;
    std::optional<std::string> crossOriginOpenerPolicy;
    std::optional<std::string> crossOriginResourcePolicy;
    std::optional<std::string> permissionsPolicy;
    std::optional<std::string> serviceWorkerAllowed;
    std::optional<std::string> timingAllowOrigin;
    std::optional<std::string> xContentTypeOptions;

    friend bool operator==(const ResponseHeaders&, const ResponseHeaders&) = default;
};

struct SecuritySettings {
    std::optional<ContentSecurityPolicy> contentSecurityPolicy;
    std::optional<ContentSecurityPolicy> devContentSecurityPolicy;  // used with devSource
    bool freezeObjectPrototype = false;
    // The switch, or the directives the shell leaves without hashes and nonces.
    std::variant<bool, std::vector<std::string>> cspRewriteDisabled = false;
    AssetProtocolScope assetProtocolScope = std::vector<std::string>{};
    bool assetProtocolEnabled = false;
    BridgePattern bridgePattern = BrownfieldBridge{};
    std::vector<AccessGrant> accessGrants;
    std::optional<ResponseHeaders> responseHeaders;

    friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct ApplicationSettings {
    std::vector<WindowDescription> declaredWindows;
    SecuritySettings security;
    std::optional<TrayIconDescription> trayIcon;
    // "light" or "dark" for every window; absent: the desktop's own theme.
    std::optional<std::string> theme;
    bool privateApiEnabled = false;  // private macOS interfaces
    bool globalPageObject = false;   // the shell's script interface as one global object of pages
    bool linuxAppIdEnabled = false;  // Linux only

    friend bool operator==(const ApplicationSettings&, const ApplicationSettings&) = default;
};

// ---------------------------------------------------------------------------------------------
// Build settings.

struct FrontendDirectory {
    std::string path;

    friend bool operator==(const FrontendDirectory&, const FrontendDirectory&) = default;
};
struct FrontendFiles {
    std::vector<std::string> paths;

    friend bool operator==(const FrontendFiles&, const FrontendFiles&) = default;
};
// Where the shell loads the application's pages from.
using FrontendSource = std::variant<ParsedUrl, FrontendDirectory, FrontendFiles>;

struct BuildSettings {
    // Build-tool settings.
    std::optional<std::string> runnerCommand;
    std::optional<std::string> devCommand;
    std::optional<std::string> buildCommand;
    std::optional<std::string> packageCommand;
    std::optional<std::vector<std::string>> features;

    std::optional<ParsedUrl> devSource;
    std::optional<FrontendSource> frontendSource;

    // Further build-tool settings.
    bool watchDisabled = false;
    std::vector<std::string> extraWatchFolders;

    // The shell compresses the files it embeds; nothing in this application reads it.
    bool compressAssets = true;

    friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

// The frontendSource when it is an address; null otherwise.
inline const ParsedUrl* frontend_source_url(const BuildSettings& build) {
    return build.frontendSource ? std::get_if<ParsedUrl>(&*build.frontendSource) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Packaging settings.

enum class BundleTarget { Deb, Rpm, AppImage, Msi, Exe, App, Dmg };
struct AllBundleTargets {
    friend bool operator==(const AllBundleTargets&, const AllBundleTargets&) = default;
};
using BundleTargets = std::variant<AllBundleTargets, BundleTarget, std::vector<BundleTarget>>;

// Extra resources: a list of paths, or source path to target path.
using BundleResources = std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

struct FileAssociation {
    std::vector<std::string> extensions;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> mimeType;

    friend bool operator==(const FileAssociation&, const FileAssociation&) = default;
};

struct WindowsInstallerDescription {
    std::optional<std::string> templatePath;
    std::optional<std::vector<std::string>> languages;

    friend bool operator==(const WindowsInstallerDescription&, const WindowsInstallerDescription&) = default;
};

// How a Windows installer provides the web-view runtime.
enum class WebviewRuntimeInstall { Skip, DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller };

struct WindowsInstallerSettings {
    std::optional<std::string> windowsDigestAlgorithm;
    std::optional<std::string> windowsCertificateThumbprint;
    std::optional<std::string> windowsTimestampUrl;
    std::optional<WindowsInstallerDescription> windowsMsiInstaller;
    std::optional<WindowsInstallerDescription> windowsExeInstaller;
    std::optional<std::string> windowsSignCommand;
    WebviewRuntimeInstall windowsWebviewRuntimeInstall = WebviewRuntimeInstall::DownloadBootstrapper;
    bool windowsAllowDowngrades = true;

    friend bool operator==(const WindowsInstallerSettings&, const WindowsInstallerSettings&) = default;
};

// Package path to source path. The four file maps are keyed hash maps.
using PackageFileMap = KeyedTextMap<std::string>;

struct LinuxPackageSettings {
    bool appImageBundleMediaFramework = false;
    PackageFileMap appImageFiles;

    std::optional<std::vector<std::string>> debianDepends;
    std::optional<std::vector<std::string>> debianRecommends;
    std::optional<std::vector<std::string>> debianProvides;
    std::optional<std::vector<std::string>> debianConflicts;
    std::optional<std::vector<std::string>> debianReplaces;
    PackageFileMap debianFiles;
    std::optional<std::string> debianDesktopTemplate;
    std::optional<std::string> debianSection;
    std::optional<std::string> debianPriority;
    std::optional<std::string> debianChangelog;

    std::optional<std::vector<std::string>> rpmDepends;
    std::optional<std::vector<std::string>> rpmRecommends;
    std::optional<std::vector<std::string>> rpmProvides;
    std::optional<std::vector<std::string>> rpmConflicts;
    std::optional<std::vector<std::string>> rpmObsoletes;
    std::string rpmRelease;
    std::uint32_t rpmEpoch = 0;
    PackageFileMap rpmFiles;
    std::optional<std::string> rpmDesktopTemplate;

    friend bool operator==(const LinuxPackageSettings&, const LinuxPackageSettings&) = default;
};

// Width before height.
struct DmgSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const DmgSize&, const DmgSize&) = default;
};
// x before y.
struct DmgPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    friend bool operator==(const DmgPosition&, const DmgPosition&) = default;
};

struct MacosBundleSettings {
    std::optional<std::vector<std::string>> macosFrameworks;
    PackageFileMap macosFiles;
    std::optional<std::string> macosBundleVersion;
    std::optional<std::string> macosBundleName;
    std::string macosMinimumSystemVersion;
    std::optional<std::string> macosSigningIdentity;
    std::optional<std::string> macosProviderShortName;
    std::optional<std::string> macosEntitlements;
    bool macosHardenedRuntime = true;
    std::optional<std::string> macosInfoPlist;
    std::optional<std::string> dmgBackground;
    DmgSize dmgWindowSize;
    std::optional<DmgPosition> dmgWindowPosition;
    DmgPosition dmgAppPosition;
    DmgPosition dmgApplicationsLinkPosition;

    friend bool operator==(const MacosBundleSettings&, const MacosBundleSettings&) = default;
};

struct IosBundleSettings {
    std::optional<std::string> iosTemplate;
    std::optional<std::vector<std::string>> iosFrameworks;
    std::optional<std::string> iosDevelopmentTeam;
    std::optional<std::string> iosBundleVersion;
    std::string iosMinimumSystemVersion;
    std::optional<std::string> iosInfoPlist;

    friend bool operator==(const IosBundleSettings&, const IosBundleSettings&) = default;
};

struct AndroidBundleSettings {
    std::uint32_t androidMinimumSdkVersion = 24;
    std::optional<std::uint32_t> androidVersionCode;
    bool androidAutoIncrementVersionCode = false;
    std::optional<std::string> androidManifestTemplate;

    friend bool operator==(const AndroidBundleSettings&, const AndroidBundleSettings&) = default;
};

struct PackagingSettings {
    bool bundleActive = true;
    BundleTargets bundleTargets = AllBundleTargets{};
    bool updateArtifactsEnabled = false;
    std::optional<std::string> bundlePublisher;
    std::optional<std::string> bundleHomepage;
    std::vector<std::string> bundleIcons;
    std::optional<BundleResources> bundleResources;
    std::optional<std::string> bundleCopyright;
    std::optional<std::string> bundleLicense;
    std::optional<std::string> bundleLicenseFile;
    std::optional<std::string> bundleCategory;
    std::optional<std::vector<FileAssociation>> fileAssociations;
    std::optional<std::string> shortDescription;
    std::optional<std::string> longDescription;
    bool useLocalTools = false;
    std::optional<std::vector<std::string>> externalPrograms;
    WindowsInstallerSettings windowsInstaller;
    LinuxPackageSettings linuxPackages;
    MacosBundleSettings macosBundle;
    IosBundleSettings iosBundle;
    AndroidBundleSettings androidBundle;

    friend bool operator==(const PackagingSettings&, const PackagingSettings&) = default;
};

// ---------------------------------------------------------------------------------------------
// The configuration.

struct AppConfiguration {
    std::optional<std::string> schemaReference;
    std::optional<std::string> displayName;
    std::optional<std::string> executableName;
    std::optional<std::string> version;
    std::string appIdentifier;
    ApplicationSettings application;
    BuildSettings build;
    PackagingSettings packaging;
    KeyedTextMap<JsonValue> pluginSettings;  // plug-in name to its settings

    friend bool operator==(const AppConfiguration&, const AppConfiguration&) = default;
};

// ---------------------------------------------------------------------------------------------
// Images and identity.

// Rows from the top, four bytes per pixel (red, green, blue, alpha), no gap between rows.
// The bytes are static data the image refers to, or a buffer of its own.
struct RgbaImage {
    std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::span<const std::uint8_t> bytes() const {
        if (const auto* view = std::get_if<std::span<const std::uint8_t>>(&rgba)) return *view;
        return std::get<std::vector<std::uint8_t>>(rgba);
    }

    // Same size and the same bytes, wherever they live.
    friend bool operator==(const RgbaImage& a, const RgbaImage& b);
};

struct PackageIdentity {
    std::string name;  // a copy of its own, apart from displayName
    SemVer version;
    std::optional<std::string_view> authors;
    std::optional<std::string_view> description;
    std::string_view packageName;

    friend bool operator==(const PackageIdentity&, const PackageIdentity&) = default;
};

// ---------------------------------------------------------------------------------------------
// The record.

struct AppContext {
    AppConfiguration configuration;
    std::unique_ptr<AssetTable> assets;  // reached only through its four operations
    std::optional<RgbaImage> defaultWindowIcon;
    std::optional<std::vector<std::uint8_t>> appIcon;
    PackageIdentity packageIdentity;
    AccessControl accessControl;
    std::optional<std::vector<std::string_view>> pluginPageScripts;  // static script texts
};

// ---------------------------------------------------------------------------------------------
// Building it.

inline constexpr std::array<std::string_view, 5> BUNDLE_ICON_PATHS = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};
inline constexpr std::string_view PACKAGE_AUTHORS = "";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Vespera for Windows";
inline constexpr std::string_view PACKAGE_NAME = "vespera-desktop";
inline constexpr std::string_view RPM_RELEASE = "1";
inline constexpr std::uint32_t RPM_EPOCH = 0;
inline constexpr std::string_view MACOS_MINIMUM_SYSTEM_VERSION = "10.13";
inline constexpr std::string_view IOS_MINIMUM_SYSTEM_VERSION = "15.0";
inline constexpr std::uint32_t ANDROID_MINIMUM_SDK_VERSION = 24;
inline constexpr DmgSize DMG_WINDOW_SIZE{660, 400};
inline constexpr DmgPosition DMG_APP_POSITION{180, 170};
inline constexpr DmgPosition DMG_APPLICATIONS_LINK_POSITION{480, 170};

// The settings a build is made from.
struct ProductSettings {
    std::string_view productName;
    std::string_view version;
    std::string_view appIdentifier;
    std::string_view appHost;
};

// The settings compiled into this build (config/build_settings.h).
ProductSettings compiled_product_settings();

// "https://" + host + "/".
std::string frontend_source_text(std::string_view appHost);

// Builds the record from the compiled-in settings on the calling thread. Never fails: a value
// that does not parse ends the process with REQUIRED_RESULT_FAILED + ": " + the parser error's
// debug form, reported at `where`, the place that builds the context.
AppContext build_app_context(AssetTable assets, const vespera::SourcePlace& where = vespera::SourcePlace::current());

// The same from settings given as a value; the compiled-in ones cannot be bad, these can.
AppContext build_app_context_from(const ProductSettings& settings, AssetTable assets,
                                  const vespera::SourcePlace& where = vespera::SourcePlace::current());

}  // namespace vespera
