/*
 * Checks the waiting overlays, the album picker and the web view on a real screen, through their
 * public calls and their delegates. Small delegate classes record what comes back as counters and
 * log lines, and the tests compare that record with the view tree. The tests step time with
 * settle() and advance(), so an expectation placed between two steps pins a state in the middle: a
 * fade still running, a load not yet begun. Delegates are passed as raw pointers and declared
 * ahead of the component that calls them.
 */
#include <atomic>
#include <thread>

#include "platform/foundation/Url.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

using ComponentTest = ScreenTest;

// Shares ownership of the overlay with the view tree and gives up both references in the callback,
// so the overlay's life ends with its hiding.
class HudOwner : public ProgressHudDelegate {
public:
    std::shared_ptr<ProgressHud> hud;
    // A count rather than a flag, so that a second callback for the same hide would show as 2.
    int hidden = 0;
    void hudWasHidden(ProgressHud& h) override
    {
        ++hidden;
        EXPECT_TRUE(fd::isMainThread());
        // Taken together these two lines may drop the last references to the overlay, so h must
        // not be used after the reset.
        h.removeFromSuperview();
        hud.reset();
    }
};

// The waiting overlay: the work runs on a new worker thread while the
// overlay shows; it may switch the overlay to a text tip and hold it; the
// overlay hides on the main thread when the work returns.
TEST_F(ComponentTest, ProgressOverlayRunsWorkOnAWorkerAndHidesOnTheMainThread)
{
    HudOwner owner;
    auto hud = std::make_shared<ProgressHud>(&screen->view());
    // Set before the work starts, because the callback releases the overlay through this pointer
    // and the test reads through it later.
    owner.hud = hud;
    hud->setDelegate(&owner);
    screen->view().addSubview(hud);
    hud->setLabelText("common_msg_connecting");
    // Written by the worker and read by the main thread, hence atomic.
    std::atomic<bool> onWorker{false};
    // The work gets a raw pointer, so it does not keep the overlay alive itself. That holds
    // because owner.hud is reset in hudWasHidden, which comes after the work has returned. The
    // locals captured by reference must outlive the work too.
    hud->showWhileExecuting(
        [&, raw = hud.get()] {
            onWorker = !fd::isMainThread();
            raw->setMode(ProgressHudMode::Text);
            raw->setLabelText("common_msg_save_cfg_success");
            fd::sleepFor(1.0);  // the tip stays for a second
        },
        true);
    // The overlay counts as shown as soon as the call returns, whatever the worker has done by
    // then.
    EXPECT_TRUE(hud->isShown());
    hud.reset();
    settle();  // the worker now sleeps on the platform clock
    ASSERT_TRUE(owner.hud);
    EXPECT_EQ(owner.hud->labelText(), "common_msg_save_cfg_success");
    EXPECT_EQ(owner.hud->mode(), ProgressHudMode::Text);
    EXPECT_TRUE(owner.hud->isShown());
    // Two steps, because hiding starts when the work returns: 1.0 s ends the worker's sleep, then
    // kAnimationDuration lets the fade run out and the delegate be told.
    advance(1.0);  // the work returns; the overlay hides, animated
    EXPECT_TRUE(onWorker);
    advance(ProgressHud::kAnimationDuration);
    EXPECT_EQ(owner.hidden, 1);
    EXPECT_FALSE(owner.hud);
    for (auto& v : screen->view().subviews()) EXPECT_FALSE(dynamic_cast<ProgressHud*>(v.get()));
}

// The overlay is held by no one but its view here, so leaving the view at the end of the fade also
// destroys it.
TEST_F(ComponentTest, TextTipHidesItselfAfterItsDelayAndLeavesItsView)
{
    auto tip = ProgressHud::showHUDAddedTo(&screen->view(), true);
    tip->setMode(ProgressHudMode::Text);
    tip->setLabelText("common_msg_title");
    tip->setMargin(10);
    tip->setYOffset(50);
    // Without this the view would go on holding the hidden overlay, and the last check on the weak
    // pointer would fail.
    tip->setRemoveFromSuperViewOnHide(true);
    tip->hide(true, 1.0);
    // Watches the overlay's lifetime without extending it; the test's own reference goes on the
    // next line.
    std::weak_ptr<ProgressHud> weak = tip;
    tip.reset();
    advance(1.0);
    // At 1.0 s the delay is over and the fade begins: isShown() is already false while the object
    // still lives in its view.
    ASSERT_TRUE(weak.lock());
    EXPECT_FALSE(weak.lock()->isShown());
    advance(ProgressHud::kAnimationDuration);
    EXPECT_FALSE(weak.lock());  // removed from its view, and gone
}

TEST_F(ComponentTest, OneActivityOverlayAtATime)
{
    auto first = ActivityOverlay::activityViewForView(&screen->view(), "common_msg_get_cfg");
    EXPECT_EQ(ActivityOverlay::currentActivityView(), first.get());
    auto second = ActivityOverlay::activityViewForView(&screen->view(), "common_msg_save_cfg", true);
    // The second overlay displaces the first at once, with no fade to wait for.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), &screen->view());
    EXPECT_TRUE(second->isBezel());
    // An animated removal clears the current overlay immediately, but the view stays in its
    // superview until the fade is over.
    ActivityOverlay::removeView(true);
    EXPECT_EQ(ActivityOverlay::currentActivityView(), nullptr);
    EXPECT_EQ(second->superview(), &screen->view());  // fading out
    advance(ProgressHud::kAnimationDuration);
    EXPECT_EQ(second->superview(), nullptr);
    ActivityOverlay::removeView(false);  // nothing to remove: harmless
}

// Records the outcome of a pick or a cancel and dismisses the picker itself; the picker's leaving
// the screen rests on these calls.
class Picked : public ImagePickerControllerDelegate {
public:
    std::string name;
    std::string url;
    int cancelled = 0;
    void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker, const fd::Value& info) override
    {
        auto image = info[kImagePickerOriginalImage].objectAs<Image>();
        // Joins file name and size in one string, such as "a plan.jpg (0,0 30x20)", or gives
        // "none" when the info holds no image.
        name = image ? image->name() + " " + ui::describe(Rect(Point{}, image->size())) : "none";
        url = info[kImagePickerReferenceUrl].stringValue();
        EXPECT_EQ(info[kImagePickerMediaType].stringValue(), kMediaTypeImage);
        picker.dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override
    {
        ++cancelled;
        picker.dismissViewControllerAnimated(true);
    }
};

TEST_F(ComponentTest, AlbumPickerListsTheFolderAndHandsOverThePicture)
{
    std::string album = m_dir.file("album");
    fd::FileManager::defaultManager().createDirectory(album, true);
    // The 30 by 20 size is what must come back in d.name after the picture has been written as a
    // JPEG and read again.
    ImageContext ctx({30, 20}, true, 1);
    ASSERT_TRUE(fd::writeFileBytes(album + "/b.png", *ctx.image()->pngRepresentation(), false));
    ASSERT_TRUE(fd::writeFileBytes(album + "/a plan.jpg", *ctx.image()->jpegRepresentation(0.5), false));
    // Not a picture, so of the three files in the folder two become rows.
    ASSERT_TRUE(fd::writeFileBytes(album + "/notes.txt", std::string("x"), false));
    // A static setting, made before a picker is created, and in force for the later ones until it
    // is set again.
    ImagePickerController::setAlbumFolder(album);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    Picked d;
    auto picker = std::make_shared<ImagePickerController>();
    picker->setPickerDelegate(&d);
    screen->presentViewController(picker, true);
    advance(0.5);
    auto* list = picker->topViewController();
    ASSERT_NE(list, nullptr);
    // The cast relies on the list screen's view being the table itself, not a container around it.
    auto* table = dynamic_cast<TableView*>(&list->view());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    // "a plan.jpg" was written after "b.png" but is listed first: rows go by name, not by order of
    // writing.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel().text(), "a plan.jpg");
    table->selectRowByUser({0, 0});
    advance(0.5);
    EXPECT_EQ(d.name, "a plan.jpg (0,0 30x20)");
    // The name has a space, so the expected address is built with the same Url call instead of
    // being spelled out.
    EXPECT_EQ(d.url, fd::Url::fileUrl(album + "/a plan.jpg").absoluteString());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Cancel from the bar button.
    auto again = std::make_shared<ImagePickerController>();
    again->setPickerDelegate(&d);
    screen->presentViewController(again, false);
    settle();
    again->topViewController()->navigationItem().rightBarButtonItem()->trigger();
    advance(0.5);
    EXPECT_EQ(d.cancelled, 1);
    // The picker is dismissed by now, but the test's shared pointer keeps it and its list alive.
    auto* listed = dynamic_cast<TableView*>(&again->topViewController()->view());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->tableFooterView(), nullptr) << "an album with pictures has no note";

    // An album without pictures says so instead of an empty list.
    std::string empty = m_dir.file("empty-album");
    fd::FileManager::defaultManager().createDirectory(empty, true);
    ImagePickerController::setAlbumFolder(empty);
    auto none = std::make_shared<ImagePickerController>();
    none->setPickerDelegate(&d);
    screen->presentViewController(none, false);
    settle();
    auto* emptyList = dynamic_cast<TableView*>(&none->topViewController()->view());
    ASSERT_NE(emptyList, nullptr);
    EXPECT_EQ(emptyList->numberOfRowsInSection(0), 0);
    ASSERT_NE(emptyList->tableFooterView(), nullptr);
    std::vector<std::string> texts;
    // The note is made of labels inside the footer view; the first one found is its heading.
    for (const auto& sub : emptyList->tableFooterView()->subviews())
        if (auto* label = dynamic_cast<Label*>(sub.get())) texts.push_back(label->text());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "No Photos");
}

class WebLog : public WebViewDelegate {
public:
    std::vector<std::string> log;
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView& w) override { log.push_back("finish " + w.documentTitle()); }
    void webView_didFailLoadWithError(WebView&, const WebError& e) override
    {
        log.push_back("fail " + std::to_string(e.code) + " " + e.localizedDescription);
    }
};

// Loads finish in a later turn, so each load, link or step back is followed by settle() before its
// result is read.
TEST_F(ComponentTest, WebViewLoadsPackagedPagesFollowsLinksAndGoesBack)
{
    // The link's text has a line break and outer blanks, and its target an escaped space. The text
    // must come out as "Search tips" and the target must find the file whose name has a real
    // space.
    putBundleFile("Playback_Phone_en.html",
                  "<html><head><title>Playback help</title></head><body>"
                  "<p>Search records.</p><a href=\"sub/Search%20tips.html\">  Search\n tips </a></body></html>");
    putBundleFile("sub/Search tips.html", "<html><head><title>Tips</title></head><body><a href=\"../Playback_Phone_en.html\">Up</a></body></html>");
    WebLog d;
    auto web = std::make_shared<WebView>(screen->view().bounds());
    web->setDelegate(&d);
    screen->view().addSubview(web);
    web->loadRequest(fd::Url::fileUrl(bundleFile("Playback_Phone_en.html")));
    EXPECT_TRUE(d.log.empty());  // asynchronous
    settle();
    EXPECT_EQ(d.log, (std::vector<std::string>{"start", "finish Playback help"}));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Playback help");
    ASSERT_EQ(web->links().size(), 1u);
    EXPECT_EQ(web->links()[0].text, "Search tips");
    EXPECT_FALSE(web->canGoBack());
    ASSERT_TRUE(web->tapLink("Search tips"));
    settle();
    EXPECT_EQ(web->documentTitle(), "Tips");
    EXPECT_TRUE(web->canGoBack());
    web->goBack();
    settle();
    EXPECT_EQ(web->documentTitle(), "Playback help");
    EXPECT_TRUE(web->canGoForward());
    // A missing page and any web address fail; the history stays.
    d.log.clear();
    web->loadRequest(fd::Url::fileUrl(bundleFile("Missing_Phone_en.html")));
    settle();
    // The first failure has settled before this request starts, so the log holds two whole start
    // and fail pairs in order.
    web->loadRequest(*fd::Url::fromString("http://example.invalid/feedback/feedback.jsp?lang=cn"));
    settle();
    EXPECT_EQ(d.log, (std::vector<std::string>{"start", "fail -1100 The requested URL was not found on this server.", "start",
                                               "fail -1009 The Internet connection appears to be offline."}));
    // A failed load leaves the page shown before it in place.
    EXPECT_EQ(web->documentTitle(), "Playback help");
}

}  // namespace

}  // namespace talvo::platform::ui::test
