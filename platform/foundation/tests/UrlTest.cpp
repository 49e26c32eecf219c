/*
 * Checks both directions of the address code: strict parsing accepts only text that is already
 * escaped, with the escaping helper making raw text acceptable, and relative references resolve
 * against a file URL to absolute strings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Url.h"

namespace talvo::platform::foundation {
namespace {

TEST(UrlTest, AddressesNeedEscapesForSpacesAndNonAscii)
{
    EXPECT_FALSE(Url::fromString("http://host/a b.html"));
    EXPECT_FALSE(Url::fromString("http://host/\xc3\xa9"));
    EXPECT_FALSE(Url::fromString("http://host/%zz"));
    EXPECT_FALSE(Url::fromString("no scheme"));
    // Escaping works byte by byte, so the two UTF-8 bytes c3 a9 become %C3%A9, while the
    // delimiters / ? = # stay as they are and still split the parts below.
    std::string escaped = addingPercentEscapes("http://host/a b/\xc3\xa9.html?x=1#top");
    EXPECT_EQ(escaped, "http://host/a%20b/%C3%A9.html?x=1#top");
    auto url = Url::fromString(escaped);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "host");
    EXPECT_EQ(url->path(), "/a b/\xc3\xa9.html");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(addingPercentEscapes("100%"), "100%25");
    EXPECT_EQ(removingPercentEscapes("a%20b%2"), "a b%2");
}

TEST(UrlTest, ReferencesResolveAgainstTheDocument)
{
    auto base = Url::fileUrl("/bundle/help/Preview_Phone.html");
    EXPECT_EQ(base.absoluteString(), "file:///bundle/help/Preview_Phone.html");
    EXPECT_TRUE(base.isFileUrl());
    // The last case climbs above the root: /bundle/help is two levels deep, so the surplus ..
    // steps are dropped.
    struct Case {
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"b.html", "file:///bundle/help/b.html"},
        {"../c.html#x", "file:///bundle/c.html#x"},
        {"./sub/d.html?q=1", "file:///bundle/help/sub/d.html?q=1"},
        {"/e.html", "file:///e.html"},
        {"#top", "file:///bundle/help/Preview_Phone.html#top"},
        {"http://h/p", "http://h/p"},
        {"../../../../f.html", "file:///f.html"},
    };
    for (const auto& c : cases) {
        auto r = base.resolving(c.reference);
        ASSERT_TRUE(r) << c.reference;
        EXPECT_EQ(r->absoluteString(), c.resolved) << c.reference;
    }
    EXPECT_FALSE(base.resolving("a b.html"));
    // fileUrl takes a raw path, so the space needs no escape here, unlike in a reference.
    EXPECT_EQ(Url::fileUrl("/a dir/x.html").path(), "/a dir/x.html");
}

}  // namespace
}  // namespace talvo::platform::foundation
