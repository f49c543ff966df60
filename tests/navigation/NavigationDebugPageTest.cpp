// The debug console's navigation page: every content type of the scene's managers, the active
// one, and buttons that open them the way the game would.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/sdk/DebugConsole.h"
#include "navigation/NavigationDebugPage.h"
#include "tests/navigation/NavigationTestSupport.h"

namespace NavigationTests {
namespace {

using namespace ZorbetNavigation;
using ZorbetNavigation::Models::OverlayView;
using ZorbetNavigation::Models::PanelView;

class NavigationDebugPageTest : public NavigationTest {
protected:
    // Builds a new console on each call, so the options show the managers as they are at that
    // moment. It also checks that the container adds its own page and leaves the default one
    // empty.
    std::vector<Engine::Sdk::DebugConsole::Category> Page() {
        Engine::Sdk::DebugConsole console;
        console.AddOptionContainer(NavigationDebugPage::Container(), NavigationDebugPage::Page);
        EXPECT_EQ(console.Pages(), (std::vector<std::string>{"Options", "Navigation"}));
        EXPECT_TRUE(console.Categories().empty());
        return console.Categories(NavigationDebugPage::Page);
    }
    // Searches a fresh page by category and shown name. The result points into _last, so it is
    // valid only until the next Find call. This overload hides the path lookup of the same name in
    // NavigationTest.
    const Engine::Sdk::OptionInfo* Find(const std::string& category, const std::string& shown) {
        _last = Page();
        for (const auto& c : _last)
            if (c.Name == category)
                for (const auto& o : c.Options)
                    if (o.DisplayName == shown) return &o;
        return nullptr;
    }
    // Keeps the page that Find searched alive after it returns. Calling Page alone does not touch
    // it.
    std::vector<Engine::Sdk::DebugConsole::Category> _last;
};

TEST_F(NavigationDebugPageTest, ListsEveryContentTypeOfEachManagerAndOpensIt) {
    auto page = Page();
    // The order is fixed: panels, popups, overlays. The index checks below rely on it.
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].Name, NavigationDebugPage::PanelsCategory);
    EXPECT_EQ(page[1].Name, NavigationDebugPage::PopupsCategory);
    EXPECT_EQ(page[2].Name, NavigationDebugPage::OverlaysCategory);
    // The active content first, then a button per defined type.
    EXPECT_EQ(page[0].Options.size(), 1 + Panels().Definitions().Count());
    // One row for the active popup plus five defined types makes six in the test UI.
    EXPECT_EQ(page[1].Options.size(), 1 + Popups().Definitions().Count());
    EXPECT_EQ(page[0].Options[0].ValueText(), "none");
    for (std::size_t i = 1; i < page[0].Options.size(); ++i)
        EXPECT_EQ(page[0].Options[i].Kind, Engine::Sdk::OptionKind::Button);

    const auto* open = Find(NavigationDebugPage::PanelsCategory, "Open PanelA");
    ASSERT_NE(open, nullptr);
    open->Invoke();
    EXPECT_EQ(Panels().ActiveView.Get(), Content<PanelView>("Panels/PanelA"));
    // The page is built again because the rows read earlier still hold the old value.
    EXPECT_EQ(Page()[0].Options[0].ValueText(), "PanelA");

    const auto* overlay = Find(NavigationDebugPage::OverlaysCategory, "Open NoInternetOverlay");
    ASSERT_NE(overlay, nullptr);
    // PanelA stays open meanwhile, as panels and overlays are tracked by separate managers.
    overlay->Invoke();
    EXPECT_EQ(Overlays().ActiveView.Get(), Overlays().GetOverlayView("NoInternetOverlay"));

    const auto* popup = Find(NavigationDebugPage::PopupsCategory, "Open AsyncPopup");
    // Only the presence of the button is checked; the async popup is not opened.
    ASSERT_NE(popup, nullptr);
}

}  // namespace
}  // namespace NavigationTests
