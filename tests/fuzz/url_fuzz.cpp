// parse_url on arbitrary bytes: no crash, no sanitizer report, a failure always has a kind and a
// text, and the href of every URL that parses parses again to itself, alone and as a base.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b = {}) {
    std::fprintf(stderr, "%s\n  %.*s\n  %.*s\n", what, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()),
                 b.data());
    std::abort();
}

void check(const vespera::Result<vespera::ParsedUrl>& r) {
    if (!r.ok()) {
        if (r.error().kind.empty() || r.error().text.empty()) fail("an error without kind or text", r.error().debug());
        return;
    }
    const std::string_view href = r->url_text();
    const auto again = vespera::parse_url(href);
    if (!again.ok()) fail("an href that does not parse", href, again.error().debug());
    if (again->url_text() != href) fail("an href that does not parse to itself", href, again->url_text());
    // The views are slices of the href, so together they fit in it.
    if (r->url_scheme().size() + r->url_path().size() + r->url_query().value_or("").size() +
            r->fragment().value_or("").size() + r->url_host().value_or("").size() > href.size()) {
        fail("views longer than the href", href);
    }
    // As a base, the URL resolves the empty text to itself without its fragment, unless its path
    // is opaque, which nothing resolves against.
    const auto self = vespera::parse_url("", &*r);
    if (r->has_opaque_path()) {
        if (self.ok()) fail("the empty text resolves against an opaque path", href);
    } else if (!self.ok() || self->url_text() != href.substr(0, href.find('#'))) {
        fail("the empty text does not resolve to the base", href, self.ok() ? self->url_text() : "failure");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(vespera::parse_url(input));
    // The same text against bases of each kind.
    static const vespera::ParsedUrl bases[] = {
        vespera::parse_url("https://user:pw@example.com:8080/a/b?q#f").value(),
        vespera::parse_url("file:///C:/dir/file").value(),
        vespera::parse_url("sc://host/a/b").value(),
        vespera::parse_url("sc:opaque?q").value(),
    };
    for (const auto& base : bases) check(vespera::parse_url(input, &base));
    return 0;
}
