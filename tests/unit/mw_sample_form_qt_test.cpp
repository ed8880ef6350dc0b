// The sample form %zvkform (resources/routines) on the toolkit back end,
// under the display-free platform: its radio set, made with the place,
// size, grid and choices the routine gives it, leaves each choice the
// room the toolkit needs for the button's box and its text (none cut).
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/radio_set_presentation.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw {
namespace {

// The text of the routine in the source tree, found through the build
// folder's cache (the tests run in the build's tests folder); empty when
// it cannot be read.
std::string sample_form_source() {
    std::ifstream cache("../CMakeCache.txt");
    std::string line, home;
    while (std::getline(cache, line))
        if (line.rfind("CMAKE_HOME_DIRECTORY:INTERNAL=", 0) == 0) home = line.substr(line.find('=') + 1);
    if (home.empty()) return {};
    std::ifstream routine(home + "/resources/routines/%zvkform.m");
    std::stringstream text;
    text << routine.rdbuf();
    return text.str();
}

class MwSampleFormQt : public ::testing::Test, protected test::MwQtFixture {
  protected:
    void SetUp() override {
        StartBackend();
        if (HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
    }
    void TearDown() override { Stop({etype::RADIO}); }
};

TEST_F(MwSampleFormQt, TheRadioSetGivesEachChoiceTheRoomOfItsText) {
    const std::string source = sample_form_source();
    if (source.empty()) GTEST_SKIP() << "the routine's source is not beside this build";
    // D GADGET("SIZE","RADIO",pos,size,title,"ROWCOL",grid) and the
    // choices F C="a","b",... S ^$W(W,"G","SIZE","CHOICE",C)=C.
    std::smatch made, listed;
    ASSERT_TRUE(std::regex_search(
        source, made,
        std::regex(R"re(GADGET\("SIZE","RADIO","([^"]*)","([^"]*)","([^"]*)","ROWCOL","([^"]*)"\))re")));
    ASSERT_TRUE(std::regex_search(source, listed,
                                  std::regex(R"re(F C=((?:"[^"]*",?)+) S \^\$W\(W,"G","SIZE","CHOICE",C\)=C)re")));
    std::vector<std::string> choices;
    const std::string list = listed[1];
    const std::regex quoted(R"re("([^"]*)")re");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
        choices.push_back((*it)[1]);
    ASSERT_GE(choices.size(), 2u);

    SetW({"Q", "UNITS"}, "PIXEL");
    SetW({"Q", "POS"}, "60,60");
    SetW({"Q", "SIZE"}, "640,470");
    // (Sets holds views: the texts stay here while it is used.)
    const std::string pos = made[1], size = made[2], title = made[3], grid = made[4];
    Sets sets{{{"POS"}, pos}, {{"SIZE"}, size}, {{"TITLE"}, title}, {{"ROWCOL"}, grid}};
    for (const std::string& c : choices) sets.push_back({{"CHOICE", c}, c});
    Make("SIZE", "RADIO", sets);
    for (int i = 0; i < 3; ++i) {
        Pump();
        qt->wait(0);
    }
    auto* set = dynamic_cast<MpRadioButtonSet*>(GadgetPresentation(Gadget("SIZE")));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->ButtonCount(), choices.size());
    for (std::size_t i = 0; i < set->ButtonCount(); ++i) {
        ui::ButtonPeer* button = set->ButtonAt(i);
        ASSERT_NE(button, nullptr);
        const std::string text = button->text();
        const int needed = button->indicator_size().cx + qt->text_extent(text, set->Font());
        EXPECT_GE(facade->get_window_rect_in_parent(button->hwnd()).width(), needed) << text << " is cut";
    }
}

}  // namespace
}  // namespace zvk::mw
